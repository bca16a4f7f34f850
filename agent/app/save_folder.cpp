/*
 * Returns the first preferred path that is an existing directory, or the fallback when none is. A
 * path whose check fails with an error counts as missing.
 */
#include "agent/app/save_folder.h"

namespace corvane {

std::optional<std::filesystem::path> support_save_folder(const std::vector<std::filesystem::path>& preferred,
                                                         const std::optional<std::filesystem::path>& fallback) {
    for (const auto& folder : preferred) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) return folder;
    }
    return fallback;
}

}  // namespace corvane
