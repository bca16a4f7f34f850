/*
 * Finds Wine prefixes on Linux and searches each one for the game through the Windows search.
 * find_wine_prefixes gathers candidate folders from WINEPREFIX, Wine's default prefix, Lutris,
 * Steam's Proton folders, Bottles, CrossOver and PlayOnLinux. It keeps those that look like
 * prefixes and drops duplicates by canonical path. search_wine_prefixes reads each prefix's
 * system.reg, builds Windows places, maps them to host paths with map_into_prefix, and tests them
 * with PlaceTrial. Other-disk places are tried only when no registry or usual place in any prefix
 * held the game.
 */
#include "agent/game/wine_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "agent/base/text.h"
#include "agent/game/folder_checks.h"
#include "agent/game/game_files.h"
#include "agent/game/win_path.h"
#include "agent/game/windows_search.h"
#include "agent/game/wine_registry.h"
#include "platform/files.h"

namespace corvane {

namespace {

constexpr std::string_view program_files_key = "Software\\Microsoft\\Windows\\CurrentVersion";

bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    // Errors such as a denied permission count as not existing instead of throwing.
    return std::filesystem::exists(path, error);
}

std::vector<std::filesystem::path> sorted_subfolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    // A missing or unreadable folder yields an empty list, and a read error partway through ends
    // the walk with what was already gathered.
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::error_code not_a_folder;
        if (entries->is_directory(not_a_folder)) folders.push_back(entries->path());
    }
    // Sorting keeps the candidate order the same on every run, whatever order the directory lists
    // its entries in.
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::vector<std::filesystem::path> sorted_files(const std::filesystem::path& folder, std::string_view ending) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::error_code not_a_file;
        // Only the end of the file name is matched, with case as written: "WoW.yml" matches ".yml"
        // and "wow.YML" doesn't.
        if (entries->is_regular_file(not_a_file) && path_text(entries->path().filename()).ends_with(ending)) {
            files.push_back(entries->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> set(const platform::EnvLookup& env, const char* name) {
    auto value = env(name);
    // A blank value counts as unset, as well as a missing one.
    if (!value || is_blank(*value)) return std::nullopt;
    return value;
}

// What the Windows search reads of the environment, as Wine sets it up for
// programs in the prefix: the Program Files folders come from its registry.
SearchEnvironment prefix_environment(const std::optional<WineRegistry>& registry) {
    SearchEnvironment environment;
    if (registry) {
        // These come from the prefix's registry, not the host's environment. Without a readable
        // system.reg they stay unset, and usual_places falls back to folders under C:\.
        environment.program_files_x86 = registry->value(program_files_key, "ProgramFilesDir (x86)");
        environment.program_files = registry->value(program_files_key, "ProgramFilesDir");
    }
    // C: is taken as the system drive of every prefix.
    environment.system_drive_root = "C:\\";
    return environment;
}

}  // namespace

bool is_wine_prefix(const std::filesystem::path& folder) {
    // Either marker is enough, so a folder with only drive_c still counts as a prefix.
    return path_exists(folder / "system.reg") || path_exists(folder / "drive_c");
}

std::vector<std::filesystem::path> steam_libraries(std::string_view vdf) {
    std::vector<std::filesystem::path> libraries;
    while (!vdf.empty()) {
        const auto end = vdf.find('\n');
        const auto line = vdf.substr(0, end);
        vdf.remove_prefix(end == std::string_view::npos ? vdf.size() : end + 1);
        // The quoted words of the line, with Steam's backslash escapes.
        std::vector<std::string> words;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] != '"') continue;
            std::string word;
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                // A backslash makes the next character literal, so "C:\\Games" gives C:\Games; a
                // lone backslash at the end of the line is kept.
                if (line[at] == '\\' && at + 1 < line.size()) ++at;
                word += line[at];
            }
            words.push_back(std::move(word));
        }
        // Only lines with exactly two quoted words and a non-empty value count, e.g. "path"
        // "/mnt/games/SteamLibrary".
        if (words.size() != 2 || words[1].empty()) continue;
        const auto& key = words[0];
        const bool numbered =
            !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        // A "path" key in any case names a library. An all-digit key names one only when its value
        // begins with "/", as in "1" "/mnt/games".
        if (to_lower_ascii(key) == "path" || (numbered && words[1].front() == '/')) {
            libraries.push_back(utf8_path(words[1]));
        }
    }
    return libraries;
}

std::optional<std::filesystem::path> lutris_prefix(std::string_view yml, const std::filesystem::path& home) {
    bool in_game = false;
    while (!yml.empty()) {
        const auto end = yml.find('\n');
        std::string_view line = yml.substr(0, end);
        yml.remove_prefix(end == std::string_view::npos ? yml.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const bool indented = line.front() == ' ' || line.front() == '\t';
        // Every unindented line ends the game: block unless it is "game:" itself.
        if (!indented) {
            in_game = trim(line) == "game:";
            continue;
        }
        const auto text = trim(line);
        // Any indented "prefix:" line inside game: counts, whatever its depth, and the first one
        // found ends the read.
        if (!in_game || !text.starts_with("prefix:")) continue;
        auto value = trim(text.substr(7));
        // Matching quotes around the value are removed: prefix: "/opt/games/wow" gives
        // /opt/games/wow.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        std::filesystem::path prefix =
            value.starts_with("~/") ? home / utf8_path(std::string(value.substr(2))) : utf8_path(std::string(value));
        // A relative value gives nothing for the whole file, even if a later line names an
        // absolute prefix.
        if (!prefix.is_absolute()) return std::nullopt;
        return prefix;
    }
    return std::nullopt;
}

std::vector<WinePrefix> find_wine_prefixes(const platform::EnvLookup& env) {
    std::vector<WinePrefix> candidates;
    if (auto prefix = set(env, "WINEPREFIX")) candidates.push_back({utf8_path(*prefix), "named by WINEPREFIX"});
    if (auto home_text = set(env, "HOME")) {
        const auto home = utf8_path(*home_text);
        auto data_home = home / ".local" / "share";
        if (auto xdg = set(env, "XDG_DATA_HOME"); xdg && utf8_path(*xdg).is_absolute()) data_home = utf8_path(*xdg);

        candidates.push_back({home / ".wine", "Wine's own prefix"});

        // Both data_home and ~/.local/share are listed, so the default place is still read when
        // XDG_DATA_HOME points elsewhere; where they are the same, the duplicates are dropped
        // below.
        for (const auto& games : {home / ".config" / "lutris" / "games", data_home / "lutris" / "games",
                                  home / ".local" / "share" / "lutris" / "games"}) {
            for (const auto& file : sorted_files(games, ".yml")) {
                auto content = platform::read_whole_file(file);
                if (!content || !*content) continue;
                if (auto prefix = lutris_prefix(**content, home)) {
                    candidates.push_back({*prefix, "named by the Lutris game file " + path_text(file)});
                }
            }
        }
        // Every subfolder of ~/Games is a candidate; those that aren't prefixes fail
        // is_wine_prefix below.
        for (const auto& game : sorted_subfolders(home / "Games")) {
            candidates.push_back({game, "a game folder of Lutris"});
        }

        const auto flatpak_steam = home / ".var" / "app" / "com.valvesoftware.Steam";
        for (const auto& steam : {home / ".steam" / "steam", data_home / "Steam", home / ".local" / "share" / "Steam",
                                  flatpak_steam / ".local" / "share" / "Steam", flatpak_steam / "data" / "Steam",
                                  home / "snap" / "steam" / "common" / ".local" / "share" / "Steam"}) {
            for (const auto& game : sorted_subfolders(steam / "steamapps" / "compatdata")) {
                // Each compatdata subfolder gives one candidate, its pfx folder.
                candidates.push_back({game / "pfx", "Proton's prefix in the Steam folder " + path_text(steam)});
            }
            // Libraries on other disks, each with its own compatdata.
            for (const auto& vdf :
                 {steam / "steamapps" / "libraryfolders.vdf", steam / "config" / "libraryfolders.vdf"}) {
                auto content = platform::read_whole_file(vdf);
                if (!content || !*content) continue;
                for (const auto& library : steam_libraries(**content)) {
                    for (const auto& game : sorted_subfolders(library / "steamapps" / "compatdata")) {
                        candidates.push_back(
                            {game / "pfx", fmt::format("Proton's prefix in the Steam library {}, named by {}",
                                                       path_text(library), path_text(vdf))});
                    }
                }
            }
        }

        for (const auto& bottles : {data_home / "bottles" / "bottles",
                                    home / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles"}) {
            for (const auto& bottle : sorted_subfolders(bottles)) candidates.push_back({bottle, "a Bottles bottle"});
        }
        for (const auto& bottle : sorted_subfolders(home / ".cxoffice")) {
            candidates.push_back({bottle, "a CrossOver bottle"});
        }
        for (const auto& prefix : sorted_subfolders(home / ".PlayOnLinux" / "wineprefix")) {
            candidates.push_back({prefix, "a PlayOnLinux prefix"});
        }
    }

    std::vector<WinePrefix> prefixes;
    std::vector<std::filesystem::path> seen;
    // Candidates are kept in the order they were gathered, so when two sources name one folder,
    // the earlier one's path and description stay.
    for (auto& candidate : candidates) {
        if (!is_wine_prefix(candidate.path)) continue;
        std::error_code error;
        auto canonical = std::filesystem::canonical(candidate.path, error);
        // When canonical fails, the path as given is compared instead, so two routes through links
        // to one folder may then both stay.
        if (error) canonical = candidate.path;
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
        seen.push_back(canonical);
        prefixes.push_back(std::move(candidate));
    }
    return prefixes;
}

std::optional<std::filesystem::path> map_into_prefix(const std::filesystem::path& prefix, std::string_view windows_path) {
    const auto letter = win_path::drive_letter(windows_path);
    if (!letter) return std::nullopt;
    // The dosdevices entry uses a lower-case letter, so "D:\Games" is looked up as dosdevices/d:.
    std::string device = {static_cast<char>(*letter - 'A' + 'a'), ':'};
    // The drive's own folder rather than its link, so that what the player
    // sees is where the files are ("drive_c", a disk's mount point).
    std::filesystem::path mapped = prefix / "dosdevices" / device;
    std::error_code error;
    if (std::filesystem::is_directory(mapped, error)) {
        // If canonical fails, the dosdevices path itself is kept.
        if (auto target = std::filesystem::canonical(mapped, error); !error) mapped = std::move(target);
    } else if (*letter == 'C' && std::filesystem::is_directory(prefix / "drive_c", error)) {
        // Without a c: entry, drive_c stands in for C:. Any other drive without an entry gives
        // nothing.
        mapped = prefix / "drive_c";
    } else {
        return std::nullopt;
    }
    // Drops "X:". For example, "C:\Games\..\World of Warcraft" adds Games, steps back out of it,
    // then adds World of Warcraft below the drive's folder.
    std::string_view rest = windows_path.substr(2);
    int below_root = 0;  // components mapped under the drive's root
    while (!rest.empty()) {
        while (!rest.empty() && win_path::is_separator(rest.front())) rest.remove_prefix(1);
        std::size_t end = 0;
        while (end < rest.size() && !win_path::is_separator(rest[end])) ++end;
        const auto component = rest.substr(0, end);
        rest.remove_prefix(end);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // As on Windows, ".." at a drive's root stays there: a path from
            // the registry never leads out of the prefix's drive.
            if (below_root > 0) {
                mapped = mapped.parent_path();
                --below_root;
            }
            continue;
        }
        mapped = child_ignoring_case(mapped, component);
        ++below_root;
    }
    return mapped;
}

std::vector<std::string> prefix_drive_roots(const std::filesystem::path& prefix) {
    std::vector<std::string> roots;
    // Letters c to z only, in order, so a: and b: are never searched.
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        std::error_code error;
        if (std::filesystem::is_directory(prefix / "dosdevices" / std::string{letter, ':'}, error)) {
            roots.push_back(std::string{static_cast<char>(letter - 'a' + 'A'), ':', '\\'});
        }
    }
    return roots;
}

GameSearchResult search_wine_prefixes(const std::vector<WinePrefix>& prefixes) {
    std::vector<std::string_view> keys = {program_files_key};
    // Each prefix's system.reg is parsed for just these keys: the Program Files key and every
    // install-path key.
    for (const auto& value : install_path_values) keys.push_back(value.key);

    std::vector<PlaceToTry> registry_and_usual;
    std::vector<PlaceToTry> usual;
    std::vector<PlaceToTry> other_disks;
    for (const auto& candidate : prefixes) {
        // Named references, not structured bindings: the lambdas below capture
        // them, which clang before 16 (the fuzz build's) can't do for bindings.
        const auto& prefix = candidate.path;
        const auto& found_in = candidate.found_in;
        // A prefix without a readable system.reg still gets usual and other-disk places, with the
        // registry reader answering nothing.
        const auto registry = WineRegistry::read(prefix / "system.reg", keys);
        const auto in_prefix = [&](const std::vector<WindowsPlace>& places, std::vector<PlaceToTry>& into) {
            for (const auto& place : places) {
                auto game = map_into_prefix(prefix, place.game_folder);
                auto retail = map_into_prefix(prefix, place.retail_folder);
                // Places whose drive has no folder in the prefix are dropped. The source records
                // the prefix and how it was found.
                if (!game || !retail) continue;
                SearchSource source = place.source;
                source.prefix = path_text(prefix);
                source.found_in = found_in;
                into.push_back({std::move(source), std::move(*game), std::move(*retail)});
            }
        };
        in_prefix(registry_places([&](std::string_view key, std::string_view name) -> std::optional<std::string> {
                      if (!registry) return std::nullopt;
                      return registry->value(key, name);
                  }),
                  registry_and_usual);
        in_prefix(usual_places(prefix_environment(registry)), usual);
        in_prefix(other_disk_places(prefix_drive_roots(prefix)), other_disks);
    }
    // Every prefix's registry places come before any prefix's usual places, so a registry hit in a
    // later prefix is tried before a usual folder in the first.
    registry_and_usual.insert(registry_and_usual.end(), usual.begin(), usual.end());

    // The places are host paths by now, so the local folder checks test them directly.
    PlaceTrial trial(local_folder_checks());
    trial.try_places(registry_and_usual);
    // As in find_game, other disks, here those of every prefix, are tried only when nothing
    // earlier held the game.
    if (!trial.found_any()) trial.try_places(other_disks);
    return trial.result();
}

}  // namespace corvane
