// Where the support zip's save dialog opens, the same rule on every system:
// the first of the player's usual folders for it (Downloads, then Desktop)
// that exists, else the fallback (the home folder, where there is one).
// Looks at the file system; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane {

std::optional<std::filesystem::path> support_save_folder(const std::vector<std::filesystem::path>& preferred,
                                                         const std::optional<std::filesystem::path>& fallback);

}  // namespace corvane
