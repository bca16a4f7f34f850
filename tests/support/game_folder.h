// A World of Warcraft folder in a temp folder, laid out and filled the way
// the retail game does it: .build.info with its several product rows,
// Config.wtf (with an account e-mail in it, which must never be repeated),
// a combat log in _retail_/Logs, the AddOns folder, and characters with
// their config-cache.wtf and AddOns.txt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/clock.h"

namespace corvane::testing {

// The e-mail address Config.wtf holds in the fixture.
inline constexpr std::string_view account_email = "aldryr.player@example.com";

class GameFolder {
public:
    // Makes parent/World of Warcraft with a retail row for 12.0.1.65000,
    // Advanced Combat Logging on, one combat log and an empty AddOns folder.
    explicit GameFolder(const std::filesystem::path& parent);

    std::filesystem::path game;    // World of Warcraft
    std::filesystem::path retail;  // _retail_
    std::filesystem::path logs;    // _retail_/Logs
    std::filesystem::path addons;  // _retail_/Interface/AddOns

    // The retail row's version and whether it is the active one (a classic row is always there).
    void write_build_info(std::string_view retail_version, bool retail_active = true);
    // The advancedCombatLogging line's value as written in quotes; nothing leaves the line out.
    void write_config_wtf(std::optional<std::string_view> advanced_combat_logging);
    // A character folder under WTF/Account/account/realm/name, last played at played.
    std::filesystem::path add_character(std::string_view account, std::string_view realm, std::string_view name,
                                        WallTime played, std::optional<std::string_view> addons_txt = std::nullopt);
    // An addon folder with one .toc file.
    void add_addon(std::string_view folder, std::string_view toc_name, std::string_view toc_text);
};

void set_modified(const std::filesystem::path& path, WallTime time);

}  // namespace corvane::testing
