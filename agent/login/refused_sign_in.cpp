/*
 * Settles a refused token by reading the sign-in file again and deleting it only when it still
 * holds that same token.
 */
#include "agent/login/refused_sign_in.h"

namespace corvane {

RefusedOutcome settle_refused_sign_in(const CredentialsFolder& folder, const std::string& server,
                                      const std::string& refused_token) {
    auto kept = load_credentials(folder, server);
    // An unreadable file still ends the sign-in here, and its error text is carried along as the
    // problem.
    if (!kept) return refused_outcome::EndedOnSite{kept.error().text()};
    if (!kept.value()) return refused_outcome::EndedOnSite{};
    if (kept.value()->token != refused_token) return refused_outcome::NewerKept{};
    if (auto deleted = delete_credentials(folder, server); !deleted) {
        return refused_outcome::EndedOnSite{deleted.error().text()};
    }
    return refused_outcome::EndedOnSite{};
}

}  // namespace corvane
