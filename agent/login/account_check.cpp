/*
 * Checks the kept sign-in with one call to the server's me endpoint using the kept token, and
 * pulls fields from its answer only when they pass a format check.
 */
#include "agent/login/account_check.h"

#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/login/approval_page.h"

namespace corvane {

CheckOutcome check_kept_sign_in(const CredentialsFolder& folder, const ApiClient& client) {
    auto kept = load_credentials(folder, client.base());
    if (!kept) return kept.error();
    if (!kept.value()) return check_outcome::NothingKept{};
    Credentials credentials = std::move(*kept.value());
    auto me = client.me(credentials.token);
    if (me) return check_outcome::Confirmed{std::move(credentials), std::move(me.value())};
    // Only NotSignedIn counts as a refusal. Any other error, such as an unreachable server, keeps
    // the credentials as NotChecked.
    if (me.error().kind == ApiError::Kind::NotSignedIn) return check_outcome::Refused{std::move(credentials)};
    return check_outcome::NotChecked{std::move(credentials), me.error()};
}

std::optional<std::string> dashboard_address_of(const AgentMe& me) {
    if (!me.dashboard_url || !is_web_address(*me.dashboard_url)) return std::nullopt;
    return std::string(trim(*me.dashboard_url));
}

std::optional<std::string> season_start_of(const AgentMe& me) {
    // The date is returned as given, while the dashboard address above is trimmed first.
    if (!me.season_start || !is_date(*me.season_start)) return std::nullopt;
    return me.season_start;
}

}  // namespace corvane
