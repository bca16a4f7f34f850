// The game's install as a search finds it, and the logs folder the service
// keeps: where it is, how it became known, whether it holds a combat log yet.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// Where a search found the game.
struct SearchSource {
    enum class Kind { Registry, UsualFolder, OtherDisk };
    Kind kind;
    std::string key;         // Registry: the key below HKLM
    std::string value_name;  // Registry: the value read
    bool operator==(const SearchSource&) const = default;
    std::string text() const;
};

struct FoundInstall {
    SearchSource source;
    std::filesystem::path game_folder;    // World of Warcraft
    std::filesystem::path retail_folder;  // World of Warcraft/_retail_
    bool logs_exists = false;
    bool has_combat_logs = false;
};

struct GameFound {
    FoundInstall first;
    std::vector<FoundInstall> others;
};

struct GameNotFound {
    std::vector<std::filesystem::path> tried;           // World of Warcraft folders, in order
    std::vector<std::filesystem::path> without_retail;  // those that exist with no _retail_ folder
};

using GameSearchResult = std::variant<GameFound, GameNotFound>;
using FindGameFolder = std::function<GameSearchResult()>;

// The search of this computer that the service runs while no logs folder is saved.
GameSearchResult search_this_system();

std::filesystem::path logs_folder_of(const FoundInstall& install);

struct LogsFolderDescription {
    std::filesystem::path logs_folder;
    std::optional<SearchSource> found_by;  // none: the player's saved choice
    bool no_combat_log_yet = true;         // also when the folder can't be listed
    bool operator==(const LogsFolderDescription&) const = default;
};

LogsFolderDescription describe_logs_folder(const std::filesystem::path& logs_folder,
                                           std::optional<SearchSource> found_by);

}  // namespace corvane
