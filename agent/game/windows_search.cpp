/*
 * Builds the list of places where the game may be installed on Windows and hands them to
 * PlaceTrial to test. Registry values come first, then the Program Files folders from the
 * environment. Only when none of those holds the game are two folders on each drive root from the
 * lister tried. Each place pairs a game folder with its retail folder, made by joining
 * retail_folder_name onto it.
 */
#include "agent/game/windows_search.h"

#include "agent/base/text.h"
#include "agent/game/win_path.h"

namespace corvane {

namespace {

constexpr std::string_view game_folder_name = "World of Warcraft";

std::optional<std::string> set_and_not_empty(const platform::EnvLookup& env, const char* name) {
    auto value = env(name);
    // An empty variable counts as unset, so usual_places falls back to the folder under the system
    // drive.
    if (!value || value->empty()) return std::nullopt;
    return value;
}

WindowsPlace place_in(std::string game_folder, SearchSource source) {
    auto retail = win_path::join(game_folder, retail_folder_name);
    return {std::move(source), std::move(game_folder), std::move(retail)};
}

std::vector<PlaceToTry> as_paths(const std::vector<WindowsPlace>& places) {
    std::vector<PlaceToTry> paths;
    for (const auto& place : places) {
        paths.push_back({place.source, utf8_path(place.game_folder), utf8_path(place.retail_folder)});
    }
    return paths;
}

}  // namespace

SearchEnvironment search_environment(const platform::EnvLookup& env) {
    SearchEnvironment environment;
    environment.program_files_x86 = set_and_not_empty(env, "ProgramFiles(x86)");
    environment.program_files = set_and_not_empty(env, "ProgramFiles");
    if (auto drive = env("SystemDrive")) {
        std::string_view root = *drive;
        while (!root.empty() && win_path::is_separator(root.back())) root.remove_suffix(1);
        // Trailing separators are stripped before one "\" is added, so "C:" and "C:\" both give
        // "C:\". A value made only of separators leaves the root unset.
        if (!root.empty()) environment.system_drive_root = std::string(root) + "\\";
    }
    return environment;
}

std::optional<std::string> clean_install_path(std::string_view stored) {
    // Trimming happens before the quotes are removed, so white space inside the quotes stays; a
    // value of only quotes gives nothing.
    std::string_view path = trim(stored);
    while (!path.empty() && path.front() == '"') path.remove_prefix(1);
    while (!path.empty() && path.back() == '"') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    return std::string(path);
}

std::vector<WindowsPlace> registry_places(const RegistryReader& registry) {
    std::vector<WindowsPlace> places;
    for (const auto& [key, value_name] : install_path_values) {
        auto stored = registry(key, value_name);
        if (!stored) continue;
        auto path = clean_install_path(*stored);
        if (!path) continue;
        const SearchSource source{SearchSource::Kind::Registry, std::string(key), std::string(value_name), ""};
        // Trailing separators are dropped first, so that the last component and the parent belong
        // to the folder itself rather than coming out empty.
        const std::string folder(win_path::without_trailing_separators(*path));
        const std::string name = to_lower_ascii(win_path::last_component(folder));
        const auto parent = win_path::parent(folder);
        // A stored path whose last component, lower-cased, is the retail folder's name is split
        // into game folder and retail folder. A lone name or a root has no parent, so it is taken
        // as the game folder itself.
        if (name == retail_folder_name && parent) {
            places.push_back({source, *parent, folder});
        } else if (is_flavor_folder(name) && parent) {
            // Another flavor's folder: retail lies beside it.
            places.push_back(place_in(*parent, source));
        } else {
            places.push_back(place_in(folder, source));
        }
    }
    return places;
}

std::vector<WindowsPlace> usual_places(const SearchEnvironment& environment) {
    const SearchSource source{SearchSource::Kind::UsualFolder, "", "", ""};
    std::vector<WindowsPlace> places;
    const auto add = [&](const std::optional<std::string>& set, std::string_view under_system_drive) {
        std::optional<std::string> base = set;
        // When ProgramFiles(x86) is unset, the folder under the system drive stands in, giving
        // e.g. "C:\Program Files (x86)\World of Warcraft".
        if (!base && environment.system_drive_root) {
            base = win_path::join(*environment.system_drive_root, under_system_drive);
        }
        if (base) places.push_back(place_in(win_path::join(*base, game_folder_name), source));
    };
    add(environment.program_files_x86, "Program Files (x86)");
    add(environment.program_files, "Program Files");
    return places;
}

std::vector<WindowsPlace> other_disk_places(const std::vector<std::string>& drive_roots) {
    const SearchSource source{SearchSource::Kind::OtherDisk, "", "", ""};
    std::vector<WindowsPlace> places;
    for (const auto& root : drive_roots) {
        // Each drive root gives two places, e.g. "D:\World of Warcraft" and "D:\Games\World of
        // Warcraft".
        places.push_back(place_in(win_path::join(root, game_folder_name), source));
        places.push_back(place_in(win_path::join(win_path::join(root, "Games"), game_folder_name), source));
    }
    return places;
}

GameSearchResult find_game(const SearchEnvironment& environment, const RegistryReader& registry,
                           const DriveLister& drives, const FolderChecks& checks) {
    auto places = registry_places(registry);
    for (auto& usual : usual_places(environment)) places.push_back(std::move(usual));
    PlaceTrial trial(checks);
    trial.try_places(as_paths(places));
    // The drive lister is called only when no registry or usual place held the game.
    if (!trial.found_any()) trial.try_places(as_paths(other_disk_places(drives())));
    return trial.result();
}

}  // namespace corvane
