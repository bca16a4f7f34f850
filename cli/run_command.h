// `corvane-agent run`: the agent service on its thread, with the terminal as
// its front end.
#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

// Runs the agent service in the foreground until Ctrl-C or a termination
// request: notes go to standard error as log lines, each new state line to
// standard output.
int run_agent(const CliContext& context);

}  // namespace corvane::cli
