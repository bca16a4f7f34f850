// The search for the game on Linux: the Windows search run inside every Wine
// prefix the player may have (plain Wine, Lutris, Steam's Proton in every
// Steam library, Bottles, CrossOver, PlayOnLinux; native, Flatpak and Snap).
// Each prefix's system.reg stands in for the registry, its drive_c and
// dosdevices for the disks; the Windows paths found are
// mapped into the prefix. The registry places of all prefixes come first,
// then their usual folders, then, when nothing was found, their other disks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/game/game_search.h"
#include "platform/environment.h"

namespace corvane {

struct WinePrefix {
    WinePrefix(std::filesystem::path path_in, std::string found_in_in = {})
        : path(std::move(path_in)), found_in(std::move(found_in_in)) {}
    std::filesystem::path path;
    std::string found_in;  // where it was found, for the search's source text
    bool operator==(const WinePrefix&) const = default;
};

// The Wine prefixes in the places players keep them, in search order:
// WINEPREFIX, ~/.wine, the prefixes named by Lutris' game files and those in
// ~/Games, Steam's compatdata pfx folders in every Steam (native, Flatpak,
// Snap) and every library its libraryfolders.vdf names, Bottles' bottles,
// CrossOver's bottles, PlayOnLinux's prefixes. Each prefix once, however many
// links lead to it.
std::vector<WinePrefix> find_wine_prefixes(const platform::EnvLookup& env);

// The libraries a Steam libraryfolders.vdf names (its "path" values, or the
// numbered values of the older form), as they are written.
std::vector<std::filesystem::path> steam_libraries(std::string_view vdf);

// The prefix a Lutris game file names (its game section's "prefix"), with a
// leading "~/" read as the home folder; nothing unless the path is absolute.
std::optional<std::filesystem::path> lutris_prefix(std::string_view yml, const std::filesystem::path& home);

// A folder with a system.reg or a drive_c.
bool is_wine_prefix(const std::filesystem::path& folder);

// A Windows path ("C:\Program Files (x86)\World of Warcraft") as a path inside
// the prefix, through its dosdevices links (drive_c for C: without them); the
// components are matched without regard to case, as Wine does. Nothing for a
// path on no drive of the prefix.
std::optional<std::filesystem::path> map_into_prefix(const std::filesystem::path& prefix, std::string_view windows_path);

// The prefix's drive roots other than A and B ("D:\"), in letter order.
std::vector<std::string> prefix_drive_roots(const std::filesystem::path& prefix);

GameSearchResult search_wine_prefixes(const std::vector<WinePrefix>& prefixes);

}  // namespace corvane
