#include "cli/logout_command.h"

#include <fmt/format.h>

#include "agent/login/sign_out.h"

namespace corvane::cli {

int logout_command(const CliContext& context) {
    const CredentialsFolder folder = resolve_credentials_folder(context.env);
    if (!folder.location) {
        context.err << no_config_folder_text() << "\n";
        return exit_failed;
    }
    const auto server = server_or_say(context);
    if (!server) return exit_failed;
    const ApiClient client(*server, std::chrono::seconds(10), false);
    auto outcome = sign_out(folder, client);
    if (!outcome) {
        context.err << fmt::format("couldn't sign out: {}\n", outcome.error().text());
        return exit_failed;
    }
    if (std::holds_alternative<sign_out_outcome::NothingKept>(*outcome)) {
        context.out << "signed out (no sign-in was kept)\n";
        return exit_ok;
    }
    if (const auto* told = std::get_if<sign_out_outcome::ServerTold>(&*outcome)) {
        context.out << fmt::format("signed out (was {})\n", told->credentials.user.display_name);
        return exit_ok;
    }
    const auto& not_told = std::get<sign_out_outcome::ServerNotTold>(*outcome);
    context.err << fmt::format("signed out here (was {}), but the server couldn't be told: {}\n",
                               not_told.credentials.user.display_name, not_told.error.text());
    return exit_server_not_told;
}

}  // namespace corvane::cli
