// The check of a folder the player picks: the World of Warcraft folder, its
// _retail_ folder or its Logs folder becomes the logs folder to use, or the
// player is told why it can't be used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

namespace chosen_folder {

struct Usable {
    enum class State {
        HasCombatLogs,
        LogsWithoutLogsYet,   // named Logs, no combat log in it yet
        NoLogsAndNotLogs,     // not named Logs and holds no combat log
        NotCreatedYet,        // a Logs folder inside an existing _retail_ folder
    };
    std::filesystem::path logs_folder;
    State state = State::HasCombatLogs;
    bool operator==(const Usable&) const = default;
    // "logs folder set to {}", with what the player should know of it.
    std::string text() const;
};

struct Missing {
    std::filesystem::path path;
    bool operator==(const Missing&) const = default;
    std::string text() const;
};

struct NotRetail {
    std::filesystem::path path;
    std::string description;  // "the game's _classic_ folder" and the like
    bool operator==(const NotRetail&) const = default;
    std::string text() const;
};

}  // namespace chosen_folder

using ChosenFolder = std::variant<chosen_folder::Usable, chosen_folder::Missing, chosen_folder::NotRetail>;

ChosenFolder check_chosen_folder(const std::filesystem::path& picked);

// Why the choice can't be used; nothing for a usable one.
std::optional<std::string> unusable_text(const ChosenFolder& chosen);

}  // namespace corvane
