// The search's folder checks on this computer's own file system.
#pragma once

#include "agent/game/game_search.h"

namespace corvane {

const FolderChecks& local_folder_checks();

}  // namespace corvane
