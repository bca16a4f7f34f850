// The settings and the logs folder they lead to (saved, or found by a search
// of this computer), for the commands that work on the game's folder.
#pragma once

#include <optional>

#include "agent/config/settings.h"
#include "agent/game/logs_folder.h"
#include "cli/cli_context.h"

namespace corvane::cli {

struct GameTarget {
    Settings settings;
    std::optional<LogsFolderDescription> logs;
};

// Nothing when the settings can't be read; that is said on the error stream.
std::optional<GameTarget> game_target(const CliContext& context, const ConfigFolder& folder);

}  // namespace corvane::cli
