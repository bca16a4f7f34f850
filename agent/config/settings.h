// settings.json in the ConfigFolder: the player's choices. Every field is
// optional with a default; keys this agent doesn't know are kept as read and
// written back, so a newer agent's fields survive this one's saves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "agent/base/result.h"
#include "agent/config/config_folders.h"

namespace corvane {

// The player agreed to the logging addon.
struct AddonConsent {
    std::uint32_t revision = 0;
    std::string agreed_on;                    // UTC day, 2026-08-18
    std::optional<std::string> withdrawn_on;  // the day the addon was found removed
    bool operator==(const AddonConsent&) const = default;
};

struct Settings {
    std::optional<std::filesystem::path> logs_folder;
    bool upload_paused = false;
    bool start_at_login_applied = false;
    std::optional<std::uint64_t> archive_after_minutes;  // absent: archiving off
    bool welcomed = false;
    bool setup_check = false;
    std::optional<bool> share_character_data;  // absent: never chosen
    std::optional<AddonConsent> addon_consent;
    bool addon_declined = false;
    // Keys this agent doesn't know, in key order, each value as compact JSON text.
    std::map<std::string, std::string> other_keys;

    bool operator==(const Settings&) const = default;
};

struct SettingsError {
    enum class Kind { NoFolder, Read, Parse, Write };
    Kind kind;
    std::string path;    // Read, Parse
    std::string detail;  // the underlying error
    std::string text() const;
};

std::filesystem::path settings_path(const std::filesystem::path& config_folder);

// A missing file gives the defaults. Reading never writes.
Result<Settings, SettingsError> read_settings(const ConfigFolder& folder);

// Writes the whole record by the safe write; a record at its defaults with no
// other keys deletes the file instead.
Result<void, SettingsError> save_settings(const ConfigFolder& folder, const Settings& settings);

// Held around a read-change-save of settings.json, so that two threads of
// this process never lose each other's change.
std::unique_lock<std::mutex> lock_settings_file();

}  // namespace corvane
