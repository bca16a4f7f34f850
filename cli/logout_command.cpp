/*
 * Runs the sign-out from the terminal. It finds the credentials folder and the server, and returns
 * exit_failed with nothing printed here when either can't be had. It then calls sign_out with a
 * client that has a 10-second limit, and turns the outcome into an exit status.
 */
#include "cli/logout_command.h"

#include "agent/login/sign_out.h"

namespace corvane::cli {

int logout_command(const CliContext& context) {
    const auto found = credentials_folder_or_say(context);
    if (!found) return exit_failed;
    const CredentialsFolder& folder = *found;
    const auto server = server_or_say(context);
    if (!server) return exit_failed;
    const ApiClient client(*server, std::chrono::seconds(10), FrontEnd::Cli);
    auto outcome = sign_out(folder, client);
    if (!outcome) {
        context.err << sign_out_failed_text(outcome.error()) << "\n";
        return exit_failed;
    }
    // A ServerNotTold outcome is a success value, not an error. It still goes to standard error,
    // with its own status, so that scripts can tell it from a full sign-out.
    if (std::holds_alternative<sign_out_outcome::ServerNotTold>(*outcome)) {
        context.err << sign_out_text(*outcome) << "\n";
        return exit_server_not_told;
    }
    context.out << sign_out_text(*outcome) << "\n";
    return exit_ok;
}

}  // namespace corvane::cli
