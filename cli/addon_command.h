// `corvane-agent addon`: the addon flow of the agent, on the terminal.
#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

// Shows Corvane's addon in the game of the saved (or found) logs folder, or
// installs it there on the player's request, recording the consent the same
// way the tray's install does.
int addon_command(const CliContext& context, bool install);

}  // namespace corvane::cli
