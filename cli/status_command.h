// `corvane-agent status`: the agent's status report, on the terminal.
#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

// Shows the agent's folders, settings and sign-in file; as JSON for scripts.
// The sign-in's token is never shown.
int status_command(const CliContext& context, bool as_json);

}  // namespace corvane::cli
