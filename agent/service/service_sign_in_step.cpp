// The sign-in's part of the service's step: the token poll while signing in,
// and the account check of a kept sign-in with its back-off.
#include <fmt/format.h>

#include "agent/config/credentials.h"
#include "agent/login/account_check.h"
#include "agent/login/sign_in_flow.h"
#include "agent/service/service_impl.h"

namespace corvane {

namespace {

// Floor for a server retry wait: a wait of 0 s becomes 1 s, so a retry is never due again within
// the same step.
constexpr Duration shortest_retry = std::chrono::seconds(1);
// Cap on the doubling check back-off: 1, 2, 4, 8, 16, 32, then 60 s from then on.
constexpr Duration longest_backoff = std::chrono::seconds(60);

// An unreachable server becomes ServerUnreachable; every other API error becomes Other. The error
// text is kept in both cases.
Problem check_problem_of(const ApiError& error) {
    return Problem{error.kind == ApiError::Kind::Unreachable ? Problem::Kind::ServerUnreachable : Problem::Kind::Other,
                   error.text()};
}

}  // namespace

// The poll runs before the check test: an approval sets SignedInAs with next_check at now, so the
// check runs in this same step.
void Service::Impl::step_sign_in(Instant now) {
    if (std::holds_alternative<sign_in::SigningIn>(sign_in) && next_poll && *next_poll <= now) poll_sign_in(now);
    // An approval makes the check due at once, in this same step.
    const bool check_due = std::holds_alternative<sign_in::Checking>(sign_in) ||
                           (std::holds_alternative<sign_in::SignedInAs>(sign_in) && next_check && *next_check <= now);
    if (check_due) check_sign_in(now);
}

// Checking reports the current time, so the part stays due until a check moves it out of Checking;
// SignedOut never asks for a step.
std::optional<Instant> Service::Impl::sign_in_due() const {
    if (std::holds_alternative<sign_in::SigningIn>(sign_in)) return next_poll;
    if (std::holds_alternative<sign_in::Checking>(sign_in)) return clock.now();
    if (std::holds_alternative<sign_in::SignedInAs>(sign_in)) return next_check;
    return std::nullopt;
}

// Requires SigningIn, since std::get throws otherwise; step_sign_in tests this before calling.
void Service::Impl::poll_sign_in(Instant now) {
    auto& signing_in = std::get<sign_in::SigningIn>(sign_in);
    PollOutcome outcome = poll_once(api, signing_in, now, clock.wall());

    if (const auto* waiting = std::get_if<poll_outcome::Waiting>(&outcome)) {
        next_poll = later(now, waiting->interval);
    } else if (const auto* retry = std::get_if<poll_outcome::Retry>(&outcome)) {
        note(fmt::format("{}; retrying", retry->error.text()));
        next_poll = later(now, std::max(retry->wait, shortest_retry));
    } else if (auto* approved = std::get_if<poll_outcome::Approved>(&outcome)) {
        // Credentials are saved before the state changes; if saving fails, the sign-in ends signed
        // out with the save error as its reason.
        if (auto saved = save_credentials(config.credentials_folder, approved->credentials); !saved) {
            note(fmt::format("couldn't keep the sign-in: {}", saved.error().text()));
            become_signed_out(SignOutReason::with_message(saved.error().text()));
            return;
        }
        note(fmt::format("signed in as {}", approved->credentials.user.display_name));
        // Unconfirmed until the account check; marking it noted stops that check from announcing
        // the same user twice.
        become_signed_in(std::move(approved->credentials), false);
        signed_in_noted = true;
        next_check = now;
    } else {
        // The only outcome left is a LoginError, whose reason is both noted and kept as the
        // sign-out reason.
        const SignOutReason reason = std::get<LoginError>(outcome).reason();
        note(reason.text());
        become_signed_out(reason);
    }
}

void Service::Impl::check_sign_in(Instant now) {
    check_problem.reset();
    const auto* before = std::get_if<sign_in::SignedInAs>(&sign_in);
    // A token in use exists only when already SignedInAs; coming from Checking, no upload holds a
    // token.
    const std::optional<std::string> token_in_use = before ? std::optional(before->credentials.token) : std::nullopt;
    // A live upload still holding another token restarts with the kept one.
    const auto follow_token = [&](const Credentials& kept) {
        if (token_in_use && *token_in_use != kept.token) stop_live_upload();
    };

    CheckOutcome outcome = check_kept_sign_in(config.credentials_folder, api);
    if (const auto* unreadable = std::get_if<CredentialsError>(&outcome)) {
        note(fmt::format("can't read the sign-in: {}", unreadable->text()));
        become_signed_out(SignOutReason::with_message(unreadable->text()));
    } else if (std::holds_alternative<check_outcome::NothingKept>(outcome)) {
        note("the sign-in kept here is gone: signed out");
        become_signed_out(std::nullopt);
    } else if (auto* confirmed = std::get_if<check_outcome::Confirmed>(&outcome)) {
        if (!signed_in_noted) note(fmt::format("signed in as {}", confirmed->credentials.user.display_name));
        signed_in_noted = true;
        dashboard_url = dashboard_address_of(confirmed->me);
        season_start = season_start_of(confirmed->me);
        follow_token(confirmed->credentials);
        become_signed_in(std::move(confirmed->credentials), true);
        // Confirmed: the next check comes after the re-check period, and the back-off starts again
        // at 1 s.
        next_check = now + config.sign_in_recheck;
        check_backoff = std::chrono::seconds(1);
    } else if (const auto* refused = std::get_if<check_outcome::Refused>(&outcome)) {
        handle_refused_sign_in(refused->credentials.token);
    } else {
        auto& not_checked = std::get<check_outcome::NotChecked>(outcome);
        if (!signed_in_noted) {
            note(fmt::format("signed in as {} (not checked: {})", not_checked.credentials.user.display_name,
                             not_checked.error.text()));
        }
        signed_in_noted = true;
        follow_token(not_checked.credentials);
        become_signed_in(std::move(not_checked.credentials), false);
        // The problem is set after become_signed_in, and the check is scheduled after the current
        // back-off, which then doubles. For example, with a 4 s back-off the next check is due in
        // 4 s and the following one in 8 s.
        check_problem = check_problem_of(not_checked.error);
        next_check = now + check_backoff;
        check_backoff = std::min(check_backoff * 2, longest_backoff);
    }
}

}  // namespace corvane
