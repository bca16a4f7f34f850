// `corvane-agent logout`: the agent's sign-out, on the terminal.
#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

inline constexpr int exit_server_not_told = 3;

// Signs out: tells the server to end the sign-in, and deletes the sign-in file
// whatever the server said. Exit status: 0 signed out (or nothing was kept),
// 1 the sign-in file couldn't be read or deleted, 3 signed out here but the
// server couldn't be told.
int logout_command(const CliContext& context);

}  // namespace corvane::cli
