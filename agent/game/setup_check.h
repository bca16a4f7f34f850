// The game set-up check: whether the game is set up for logging, read from a
// few small files of the game's and nothing else. Gathering reads; building
// the result lines doesn't, so a front end can draw the lines from the facts
// the service hands it. Runs on the caller's thread; every read error
// becomes part of the facts, so one bad file never stops the others.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"

namespace corvane {

namespace setup {

// An addon's .toc as found in the AddOns folder.
struct TocFacts {
    std::vector<std::uint32_t> interfaces;  // the "Interface" numbers
    std::string version;
    bool default_disabled = false;  // "DefaultState: disabled": off unless AddOns.txt enables it
    bool operator==(const TocFacts&) const = default;
};
struct NotInstalled {
    bool operator==(const NotInstalled&) const = default;
};
using AddonFacts = std::variant<NotInstalled, TocFacts, Error>;

enum class AdvancedLogging { On, Off, NeverSet };

// An addon's line in a character's AddOns.txt.
enum class Listed { No, Enabled, Disabled };

// The addons whose state the check reads in each character's AddOns.txt.
inline constexpr std::array<const char*, 3> watched_addons{"Corvane", "Loggerhead", "AutoCombatLogger"};
// The logging addons that do Corvane's addon's job, in the order they're told.
inline constexpr std::array<const char*, 2> other_logging_addons{"Loggerhead", "AutoCombatLogger"};

struct RecentCharacter {
    std::string name;
    std::string realm;
    std::filesystem::path folder;
    // In watched_addons order; or why AddOns.txt couldn't be read.
    std::variant<std::array<Listed, 3>, Error> addons;
    bool operator==(const RecentCharacter&) const = default;
    std::string label() const;  // Name-Realm
};

}  // namespace setup

// What one pass of the check found.
struct SetupFacts {
    std::variant<std::string, Error> game_version;  // the active retail row's version text
    std::variant<setup::AdvancedLogging, Error> advanced_combat_logging;
    setup::AddonFacts corvane;
    // Played in the last 14 days, by realm then name.
    std::variant<std::vector<setup::RecentCharacter>, Error> characters;
    std::array<setup::AddonFacts, 2> other_addons;  // in other_logging_addons order
    bool operator==(const SetupFacts&) const = default;
};

struct SetupLine {
    enum class Severity { Good, Warn, Info };
    std::string text;
    Severity severity = Severity::Info;
    std::optional<std::string> action;  // for a problem: what to do, in a few words
    bool operator==(const SetupLine&) const = default;
};

// A character counts as played lately when its config-cache.wtf changed this recently.
inline constexpr auto recent_character_age = std::chrono::seconds(1209600);

// Reads the game folder around this logs folder; now ages the characters.
SetupFacts gather_setup_facts(const std::filesystem::path& logs_folder, WallTime now);

std::vector<SetupLine> setup_lines(const SetupFacts& facts);

// "setup check: ..." text: the lines' texts joined by single spaces.
std::string setup_lines_text(const std::vector<SetupLine>& lines);

}  // namespace corvane
