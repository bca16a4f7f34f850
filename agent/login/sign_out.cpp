/*
 * Signs out the kept sign-in. It loads the credentials, tells the server with their token, deletes
 * the file, and then reports whether the server was told. The text helpers turn that outcome or a
 * credentials error into one sentence.
 */
#include "agent/login/sign_out.h"

#include <fmt/format.h>

#include "agent/base/overloaded.h"

namespace corvane {

Result<SignOutOutcome, CredentialsError> sign_out(const CredentialsFolder& folder, const ApiClient& client) {
    auto kept = load_credentials(folder, client.base());
    if (!kept) return fail(kept.error());
    if (!kept.value()) return SignOutOutcome(sign_out_outcome::NothingKept{});
    Credentials credentials = std::move(*kept.value());

    auto told = client.log_out(credentials.token);
    // The file is deleted whatever the server answered, so an unreachable server still leaves this
    // computer signed out. After loading, a failed delete is the only error returned.
    if (auto deleted = delete_credentials(folder, client.base()); !deleted) return fail(deleted.error());
    // NotSignedIn means the server already no longer accepted the token, so it counts as told.
    if (told || told.error().kind == ApiError::Kind::NotSignedIn) {
        return SignOutOutcome(sign_out_outcome::ServerTold{std::move(credentials)});
    }
    return SignOutOutcome(sign_out_outcome::ServerNotTold{std::move(credentials), told.error()});
}

std::string sign_out_text(const SignOutOutcome& outcome) {
    return std::visit(
        Overloaded{
            [](const sign_out_outcome::NothingKept&) { return std::string("signed out (no sign-in was kept)"); },
            [](const sign_out_outcome::ServerTold& told) {
                return fmt::format("signed out (was {})", told.credentials.user.display_name);
            },
            [](const sign_out_outcome::ServerNotTold& not_told) {
                return fmt::format("signed out here (was {}), but the server couldn't be told: {}",
                                   not_told.credentials.user.display_name, not_told.error.text());
            },
        },
        outcome);
}

std::string sign_out_failed_text(const CredentialsError& error) {
    return fmt::format("couldn't sign out: {}", error.text());
}

}  // namespace corvane
