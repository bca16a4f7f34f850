#include "agent/login/sign_out.h"

namespace corvane {

Result<SignOutOutcome, CredentialsError> sign_out(const CredentialsFolder& folder, const ApiClient& client) {
    auto kept = load_credentials(folder, client.base());
    if (!kept) return fail(kept.error());
    if (!kept.value()) return SignOutOutcome(sign_out_outcome::NothingKept{});
    Credentials credentials = std::move(*kept.value());

    auto told = client.log_out(credentials.token);
    if (auto deleted = delete_credentials(folder, client.base()); !deleted) return fail(deleted.error());
    if (told || told.error().kind == ApiError::Kind::NotSignedIn) {
        return SignOutOutcome(sign_out_outcome::ServerTold{std::move(credentials)});
    }
    return SignOutOutcome(sign_out_outcome::ServerNotTold{std::move(credentials), told.error()});
}

}  // namespace corvane
