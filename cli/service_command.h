// `corvane-agent service install | uninstall | status`: the agent as a
// systemd user service, for machines without a tray.
#pragma once

#include "cli/cli_context.h"

namespace corvane::cli {

// Done on disk, but the user's service manager couldn't be asked: the text
// says what to do.
inline constexpr int exit_no_service_manager = 3;

enum class ServiceAction { Install, Uninstall, Status };

// Install writes the unit (whole, or not at all), then has the user's service
// manager enable and start it; when that fails the unit is taken away again.
// Uninstall stops and disables it, then removes the unit and its enabling
// link. Status shows the unit, what the manager says of it, and the agent's
// folders, settings and sign-in as `status` does. Exit status: 0 done, 1
// failed (nothing changed, or all of it taken back), 3 as above.
int service_command(const CliContext& context, ServiceAction action);

}  // namespace corvane::cli
