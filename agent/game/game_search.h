// The game's install as a search finds it, and the logs folder the service
// keeps: where it is, how it became known, whether it holds a combat log yet.
// Also the part of the search that every system shares: trying the places
// where the game may be, in order, through folder checks the caller supplies.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/environment.h"

namespace corvane {

// Where a search found the game. On Linux the places lie inside a Wine
// prefix, which the source names.
struct SearchSource {
    enum class Kind { Registry, UsualFolder, OtherDisk };
    Kind kind;
    std::string key;         // Registry: the key below HKLM
    std::string value_name;  // Registry: the value read
    std::string prefix;      // the Wine prefix searched; empty on Windows
    std::string found_in;    // where that prefix was found ("a CrossOver bottle"), when told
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

// The search of this computer that the service runs while no logs folder is
// saved. Here that is the search of the Wine prefixes the environment's home
// folder holds (wine_search.h); on Windows it is the registry search.
GameSearchResult search_this_system(const platform::EnvLookup& env);

// The install's Logs folder, whether it exists yet or not (found without
// regard to case on disks that care).
std::filesystem::path logs_folder_of(const FoundInstall& install);

struct LogsFolderDescription {
    std::filesystem::path logs_folder;
    std::optional<SearchSource> found_by;  // none: the player's saved choice
    bool no_combat_log_yet = true;         // also when the folder can't be listed
    bool operator==(const LogsFolderDescription&) const = default;
};

LogsFolderDescription describe_logs_folder(const std::filesystem::path& logs_folder,
                                           std::optional<SearchSource> found_by);

// What the search asks of the file system. The service passes the real ones
// (local_folder_checks()); tests pass fakes.
struct FolderChecks {
    std::function<bool(const std::filesystem::path&)> exists;
    // The folder's combat-log listing succeeds and isn't empty.
    std::function<bool(const std::filesystem::path& folder)> has_combat_logs;
    // The canonical path when it can be had, else the path as given.
    std::function<std::filesystem::path(const std::filesystem::path&)> canonical;
    std::function<std::vector<std::string>(const std::filesystem::path& folder)> subfolders;
    // The folder joined with a name in the system's own form (where names'
    // case differs on disk, the child that exists under another case).
    std::function<std::filesystem::path(const std::filesystem::path& folder, std::string_view name)> child;
};

// One place to try: the World of Warcraft folder and its retail folder.
struct PlaceToTry {
    SearchSource source;
    std::filesystem::path game_folder;
    std::filesystem::path retail_folder;
};

// Tries places in order and gathers what a search finds. An install is found
// once however many places lead to it (by the canonical form of its retail
// folder). Not thread-safe; one per search.
class PlaceTrial {
public:
    explicit PlaceTrial(const FolderChecks& checks) : checks_(checks) {}

    // Drops places whose retail folder came earlier in the list, then tries the rest.
    void try_places(const std::vector<PlaceToTry>& places);
    bool found_any() const { return !found_.empty(); }
    GameSearchResult result() const;

private:
    const FolderChecks& checks_;
    std::vector<FoundInstall> found_;
    std::set<std::filesystem::path> found_canonical_;
    std::vector<std::filesystem::path> tried_;
    std::vector<std::filesystem::path> without_retail_;
    std::set<std::filesystem::path> without_retail_canonical_;
};

// Folder names as the game compares them: the last component, lower-cased.
// A flavor folder is "_retail_", "_classic_" and the like.
bool is_flavor_folder(std::string_view lower_name);
inline constexpr std::string_view retail_folder_name = "_retail_";

}  // namespace corvane
