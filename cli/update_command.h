// corvane-agent update check: what an update check finds, for scripts and
// diagnosis. A newer version is downloaded and its signature checked, as
// the program does before installing, but nothing is installed or kept.
#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

inline constexpr int exit_update_found = 3;

// Exit status: 0 up to date, 3 a newer version that passed every check,
// 1 the check failed (the reason on standard error).
int update_check_command(const CliContext& context);

}  // namespace corvane::cli
