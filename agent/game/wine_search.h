// The search for the game on Linux: the Windows search run inside every Wine
// prefix the player may have (plain Wine, Lutris, Steam's Proton, Bottles,
// native and Flatpak). Each prefix's system.reg stands in for the registry,
// its drive_c and dosdevices for the disks; the Windows paths found are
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

// The Wine prefixes under the usual places, in search order: WINEPREFIX,
// ~/.wine, the prefixes in ~/Games (Lutris), Steam's compatdata pfx folders,
// Bottles' bottles. Each prefix once, however many links lead to it.
std::vector<std::filesystem::path> find_wine_prefixes(const platform::EnvLookup& env);

// A folder with a system.reg or a drive_c.
bool is_wine_prefix(const std::filesystem::path& folder);

// A Windows path ("C:\Program Files (x86)\World of Warcraft") as a path inside
// the prefix, through its dosdevices links (drive_c for C: without them); the
// components are matched without regard to case, as Wine does. Nothing for a
// path on no drive of the prefix.
std::optional<std::filesystem::path> map_into_prefix(const std::filesystem::path& prefix, std::string_view windows_path);

// The prefix's drive roots other than A and B ("D:\"), in letter order.
std::vector<std::string> prefix_drive_roots(const std::filesystem::path& prefix);

GameSearchResult search_wine_prefixes(const std::vector<std::filesystem::path>& prefixes);

}  // namespace corvane
