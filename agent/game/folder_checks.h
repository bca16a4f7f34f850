// The search's folder checks on this computer's own file system.
#pragma once

#include <filesystem>
#include <string_view>

#include "agent/game/game_search.h"

namespace corvane {

const FolderChecks& local_folder_checks();

// folder/name, or the existing child whose name matches ignoring case: the
// game doesn't care about case, but a disk under Wine may ("Logs", "logs").
std::filesystem::path child_ignoring_case(const std::filesystem::path& folder, std::string_view name);

}  // namespace corvane
