// The Windows search for the game: the install-path values in the registry,
// then the usual install folders, then the other disks. Written against
// operations the caller supplies (registry reader, drive lister, folder
// checks), so that the Wine prefixes on Linux, and tests, can put in theirs.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/game/game_search.h"
#include "platform/environment.h"

namespace corvane {

// What the search reads of the environment, once per search.
struct SearchEnvironment {
    std::optional<std::string> program_files_x86;  // ProgramFiles(x86), when set and not empty
    std::optional<std::string> program_files;      // ProgramFiles, likewise
    std::optional<std::string> system_drive_root;  // SystemDrive with one "\" after it ("C:\")
};

SearchEnvironment search_environment(const platform::EnvLookup& env);

struct RegistryValueName {
    std::string_view key;  // below HKEY_LOCAL_MACHINE
    std::string_view value_name;
};

// The game's install path, in the order the search reads them.
inline constexpr std::array<RegistryValueName, 3> install_path_values{{
    {"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft", "InstallPath"},
    {"SOFTWARE\\Blizzard Entertainment\\World of Warcraft", "InstallPath"},
    {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\World of Warcraft", "InstallLocation"},
}};

// Reads a text value under HKEY_LOCAL_MACHINE as it is stored; nothing when
// the key or value is missing or unreadable.
using RegistryReader = std::function<std::optional<std::string>(std::string_view key, std::string_view value_name)>;
// The drive roots ("D:\") that exist, in letter order, from C to Z.
using DriveLister = std::function<std::vector<std::string>()>;

// A place to try, as Windows paths.
struct WindowsPlace {
    SearchSource source;
    std::string game_folder;
    std::string retail_folder;
};

// White space around the value goes, then every double quote at either end.
std::optional<std::string> clean_install_path(std::string_view stored);

std::vector<WindowsPlace> registry_places(const RegistryReader& registry);
std::vector<WindowsPlace> usual_places(const SearchEnvironment& environment);
std::vector<WindowsPlace> other_disk_places(const std::vector<std::string>& drive_roots);

GameSearchResult find_game(const SearchEnvironment& environment, const RegistryReader& registry,
                           const DriveLister& drives, const FolderChecks& checks);

}  // namespace corvane
