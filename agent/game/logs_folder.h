// Which logs folder the agent uses: the player's saved choice, or the one a
// search of this computer finds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agent/game/game_search.h"

namespace corvane {

std::optional<LogsFolderDescription> discover_logs_folder(const std::optional<std::filesystem::path>& saved,
                                                          const FindGameFolder& find);

// "saved", or "found: {}" with where the search found it.
std::string how_found(const LogsFolderDescription& description);

}  // namespace corvane
