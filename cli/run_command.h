#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

// corvane-tray or another corvane-agent run holds the settings folder's lock.
inline constexpr int exit_already_running = 4;

// Runs the agent service in the foreground until Ctrl-C or a termination
// request: notes go to standard error as log lines, each new state line to
// standard output. Exit status: 0 after an end request, 1 when the service
// couldn't start or stopped by itself, 4 already running on these settings.
int run_agent(const CliContext& context);

}  // namespace corvane::cli
