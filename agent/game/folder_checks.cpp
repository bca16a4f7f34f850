#include "agent/game/folder_checks.h"

#include <algorithm>
#include <system_error>

#include "agent/base/text.h"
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
        if (entries->is_directory(not_a_folder)) names.push_back(path_text(entries->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::filesystem::path child_ignoring_case(const std::filesystem::path& folder, std::string_view name) {
    auto exact = folder / utf8_path(name);
    std::error_code error;
    if (std::filesystem::exists(exact, error)) return exact;
    const std::string wanted = to_lower_ascii(name);
    std::optional<std::filesystem::path> match;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const auto candidate = entries->path().filename();
        if (to_lower_ascii(path_text(candidate)) != wanted) continue;
        // Two children differing only in case: the first in sorted order, so the answer never changes.
        if (!match || candidate < *match) match = candidate;
    }
    return match ? folder / *match : exact;
}

const FolderChecks& local_folder_checks() {
    static const FolderChecks checks{
        .exists = is_folder,
        .has_combat_logs =
            [](const std::filesystem::path& folder) {
                auto logs = list_combat_logs(folder);
                return logs && !logs->empty();
            },
        .canonical =
            [](const std::filesystem::path& path) {
                std::error_code error;
                auto canonical = std::filesystem::canonical(path, error);
                return error ? path : canonical;
            },
        .subfolders = subfolder_names,
        .child = child_ignoring_case,
    };
    return checks;
}

}  // namespace corvane
