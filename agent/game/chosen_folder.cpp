/*
 * Turns the folder the player picked into the logs folder to use, or into the reason it can't be
 * used. check_chosen_folder tidies pasted text, then refuses flavor folders other than retail: the
 * flavor folder itself, its Logs, or a game folder holding only such flavors. It then walks down
 * from a game or _retail_ folder to Logs and grades what it finds, handing a Wine prefix picked
 * whole to the Wine search. Each result type has its own text for the log, and unusable_text
 * passes on only the texts that explain a refusal.
 */
#include "agent/game/chosen_folder.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "agent/base/text.h"
#include "agent/game/folder_checks.h"
#include "agent/game/game_files.h"
#include "agent/game/game_search.h"
#include "agent/game/wine_search.h"

namespace corvane {

namespace chosen_folder {

std::string Usable::text() const {
    const std::string folder = path_text(logs_folder);
    switch (state) {
        case State::HasCombatLogs: return fmt::format("logs folder set to {}", folder);
        case State::LogsWithoutLogsYet: return fmt::format("logs folder set to {} (no combat log in it yet)", folder);
        case State::NoLogsAndNotLogs:
            return fmt::format("logs folder set to {} (it holds no combat log and isn't named Logs: make sure it is "
                               "the game's Logs folder)",
                               folder);
        case State::NotCreatedYet:
            return fmt::format("logs folder set to {} (it doesn't exist yet: the game makes it when it writes its "
                               "first combat log)",
                               folder);
    }
    // Reached only for a state value outside the enumerators.
    return fmt::format("logs folder set to {}", folder);
}

std::string Missing::text() const {
    return fmt::format("{} doesn't exist: give the World of Warcraft folder, its _retail_ folder, or its Logs folder",
                       path_text(path));
}

std::string NotRetail::text() const {
    return fmt::format("{} is {}, not retail: Corvane reads retail's logs only (World of Warcraft/_retail_/Logs)",
                       path_text(path), description);
}

}  // namespace chosen_folder

std::optional<std::string> unusable_text(const ChosenFolder& chosen) {
    if (const auto* missing = std::get_if<chosen_folder::Missing>(&chosen)) return missing->text();
    if (const auto* not_retail = std::get_if<chosen_folder::NotRetail>(&chosen)) return not_retail->text();
    // Usable gives nothing: its text confirms a choice rather than refusing one.
    return std::nullopt;
}

namespace {

using chosen_folder::Usable;

bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::string lower_name(const std::filesystem::path& path) { return to_lower_ascii(path_text(path.filename())); }

// Quotes and white space that come with a pasted path, a trailing separator,
// and separators of the other kind.
std::filesystem::path tidied(const std::filesystem::path& picked) {
    auto text = path_utf8(picked);
    // A path that isn't valid UTF-8 is used exactly as picked.
    if (!text) return picked;
    // Only the end is trimmed: space, then quotes, then space again, as in a path pasted with a
    // closing quote and a newline.
    std::string_view tidy = *text;
    while (!tidy.empty() && is_space(tidy.back())) tidy.remove_suffix(1);
    while (!tidy.empty() && tidy.back() == '"') tidy.remove_suffix(1);
    while (!tidy.empty() && is_space(tidy.back())) tidy.remove_suffix(1);
    // After make_preferred, trailing separators are dropped while a relative part remains, so
    // "C:\Games\" becomes "C:\Games" but a bare root stays a root.
    auto path = utf8_path(tidy);
    // Shown back with the system's own separators ("C:/Games" as "C:\Games" on Windows).
    path.make_preferred();
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

std::vector<std::string> flavor_subfolders(const std::filesystem::path& folder) {
    std::vector<std::string> flavors;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::error_code not_a_folder;
        if (!entries->is_directory(not_a_folder)) continue;
        const auto name = lower_name(entries->path());
        // Names are lower-cased before the flavor check and sorted below, so the message lists
        // them in a stable order.
        if (is_flavor_folder(name)) flavors.push_back(name);
    }
    std::sort(flavors.begin(), flavors.end());
    return flavors;
}

}  // namespace

ChosenFolder check_chosen_folder(const std::filesystem::path& picked) {
    const auto path = tidied(picked);
    const std::string name = lower_name(path);
    // Both names are lower-cased, so every comparison below ignores ASCII case.
    const std::string parent_name = lower_name(path.parent_path());

    // A flavor folder other than retail picked by itself, such as _classic_.
    if (is_flavor_folder(name) && name != retail_folder_name) {
        return chosen_folder::NotRetail{path, fmt::format("the game's {} folder", name)};
    }
    if (name == "logs" && is_flavor_folder(parent_name) && parent_name != retail_folder_name) {
        return chosen_folder::NotRetail{path, fmt::format("the game's {} logs", parent_name)};
    }
    const auto retail_inside = child_ignoring_case(path, retail_folder_name);
    const bool has_retail = is_folder(retail_inside);
    // A folder with no _retail_ is refused here only when it holds other flavors; one with neither
    // goes on and may end as Missing or NoLogsAndNotLogs.
    if (is_folder(path) && !has_retail && name != retail_folder_name) {
        const auto flavors = flavor_subfolders(path);
        if (!flavors.empty()) {
            return chosen_folder::NotRetail{
                path, fmt::format("a World of Warcraft folder with only {} in it", fmt::join(flavors, ", "))};
        }
    }

    // A picked Logs is used as is, a game folder goes to _retail_/Logs and a _retail_ folder to
    // its Logs; anything else is checked as picked.
    std::filesystem::path logs = path;
    if (name != "logs") {
        if (has_retail) {
            logs = child_ignoring_case(retail_inside, "Logs");
        } else if (name == retail_folder_name) {
            logs = child_ignoring_case(path, "Logs");
        }
    }
    const bool named_logs = lower_name(logs) == "logs";
    if (is_folder(logs)) {
        // Combat logs count for more than the name, so any folder holding them is taken as the
        // logs folder.
        if (local_folder_checks().has_combat_logs(logs)) return Usable{logs, Usable::State::HasCombatLogs};
        if (named_logs) return Usable{logs, Usable::State::LogsWithoutLogsYet};
        // A Wine prefix picked whole (~/.wine, with a subfolder highlighted in
        // the chooser): the game inside it, where the search would look.
        if (is_wine_prefix(path)) {
            // Only a GameFound result replaces the pick, and the grade then comes from the
            // install's own facts rather than from the picked folder.
            const auto found = search_wine_prefixes({WinePrefix(path)});
            if (const auto* game = std::get_if<GameFound>(&found)) {
                const FoundInstall& install = game->first;
                return Usable{logs_folder_of(install), install.has_combat_logs ? Usable::State::HasCombatLogs
                                                      : install.logs_exists    ? Usable::State::LogsWithoutLogsYet
                                                                               : Usable::State::NotCreatedYet};
            }
        }
        // A folder that exists but fits none of the cases above is still accepted, with the
        // warning carried in its text.
        return Usable{logs, Usable::State::NoLogsAndNotLogs};
    }
    // A Logs folder not made yet is accepted only inside an existing _retail_ folder: a picked
    // _retail_ with no Logs gives _retail_/Logs as NotCreatedYet.
    if (named_logs && lower_name(logs.parent_path()) == retail_folder_name && is_folder(logs.parent_path())) {
        return Usable{logs, Usable::State::NotCreatedYet};
    }
    // The tidied path is the one reported, not the derived Logs path.
    return chosen_folder::Missing{path};
}

}  // namespace corvane
