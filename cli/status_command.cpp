/*
 * Prints the agent's status report, as text or as JSON, once a server can be had; without one it
 * returns exit_failed.
 */
#include "cli/status_command.h"

#include "agent/process/status_report.h"

namespace corvane::cli {

int status_command(const CliContext& context, bool as_json) {
    const auto server = server_or_say(context);
    if (!server) return exit_failed;
    context.out << (as_json ? status_report_json(context.env, *server, FrontEnd::Cli)
                            : status_report_text(context.env, *server, FrontEnd::Cli));
    return exit_ok;
}

}  // namespace corvane::cli
