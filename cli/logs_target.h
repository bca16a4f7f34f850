// What several commands start from: the settings and the logs folder they
// lead to (saved, or found by a search of this computer).
#pragma once

#include <optional>

#include "agent/config/settings.h"
#include "agent/game/game_search.h"
#include "cli/cli_context.h"

namespace corvane::cli {

struct LogsTarget {
    Settings settings;
    std::optional<LogsFolderDescription> logs;  // none: the game wasn't found
};

// An unreadable settings file is said on standard error, and gives nothing.
std::optional<LogsTarget> logs_target_of(const CliContext& context, const ConfigFolder& folder);

}  // namespace corvane::cli
