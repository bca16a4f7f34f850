/*
 * Fills the search's FolderChecks with functions that work on the real file system, built once and
 * shared by every caller. Each check absorbs file-system errors instead of failing the search: a
 * folder that can't be read counts as absent or as holding nothing, and a path that can't be
 * resolved comes back unchanged.
 */
#include "agent/game/folder_checks.h"

#include <algorithm>
#include <system_error>

#include "agent/base/text.h"
#include "agent/game/game_files.h"
#include "agent/logs/log_listing.h"

namespace corvane {

namespace {

bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::vector<std::string> subfolder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::error_code not_a_folder;
        // An error on a single entry skips that entry; an error while listing ends the list with
        // the names read so far.
        if (entries->is_directory(not_a_folder)) names.push_back(path_text(entries->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

const FolderChecks& local_folder_checks() {
    static const FolderChecks checks{
        .exists = is_folder,
        .has_combat_logs =
            [](const std::filesystem::path& folder) {
                auto logs = list_combat_logs(folder);
                // A listing error and an empty listing both count as holding no combat logs.
                return logs && !logs->empty();
            },
        .canonical =
            [](const std::filesystem::path& path) {
                std::error_code error;
                auto canonical = std::filesystem::canonical(path, error);
                // On error the path comes back as given, so the caller always gets a path to use.
                return error ? path : canonical;
            },
        .subfolders = subfolder_names,
        .child = child_ignoring_case,
    };
    return checks;
}

}  // namespace corvane
