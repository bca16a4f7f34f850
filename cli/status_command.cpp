#include "cli/status_command.h"

#include "agent/process/status_report.h"

namespace corvane::cli {

int status_command(const CliContext& context, bool as_json) {
    context.out << (as_json ? status_report_json(context.env, FrontEnd::Cli)
                            : status_report_text(context.env, FrontEnd::Cli));
    return exit_ok;
}

}  // namespace corvane::cli
