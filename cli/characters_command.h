#pragma once

#include <optional>

#include "cli/cli_context.h"

namespace corvane::cli {

// Shows the game's account files of character data: their ids, what went up
// when, and what waits and why. Reads only; the sends themselves are the
// running agent's (corvane-agent run, or the tray).
int characters_status_command(const CliContext& context, bool as_json);

// Records whether the player shares character data, as the settings window
// and the addon's install do.
int characters_share_command(const CliContext& context, bool share);

}  // namespace corvane::cli
