// The sign-in's step: the token poll while signing in, and the account check
// of a kept sign-in with its back-off.
#include <fmt/format.h>

#include "agent/config/credentials.h"
#include "agent/login/account_check.h"
#include "agent/login/sign_in_flow.h"
#include "agent/service/sign_in_part.h"

namespace corvane {

namespace {

constexpr Duration shortest_retry = std::chrono::seconds(1);
constexpr Duration longest_backoff = std::chrono::seconds(60);

Problem check_problem_of(const ApiError& error) {
    return Problem{error.kind == ApiError::Kind::Unreachable ? Problem::Kind::ServerUnreachable : Problem::Kind::Other,
                   error.text()};
}

}  // namespace

// A kept sign-in in the Checking state is checked on every step without looking at next_check_;
// only SignedInAs waits for its check time.
void SignInPart::step(Instant now) {
    if (std::holds_alternative<sign_in::SigningIn>(state_) && next_poll_ && *next_poll_ <= now) poll(now);
    // An approval makes the check due at once, in this same step.
    const bool check_due = std::holds_alternative<sign_in::Checking>(state_) ||
                           (std::holds_alternative<sign_in::SignedInAs>(state_) && next_check_ && *next_check_ <= now);
    if (check_due) check(now);
}

// Checking reports the clock's current time, so the service steps again at once and the check
// runs. A signed-out state reports nothing, meaning no wake-up is needed.
std::optional<Instant> SignInPart::due() const {
    if (std::holds_alternative<sign_in::SigningIn>(state_)) return next_poll_;
    if (std::holds_alternative<sign_in::Checking>(state_)) return context_.clock().now();
    if (std::holds_alternative<sign_in::SignedInAs>(state_)) return next_check_;
    return std::nullopt;
}

void SignInPart::poll(Instant now) {
    // std::get cannot fail here, because step calls poll only while the state holds SigningIn.
    auto& signing_in = std::get<sign_in::SigningIn>(state_);
    PollOutcome outcome = poll_once(api_, signing_in, now, context_.clock().wall());

    if (const auto* waiting = std::get_if<poll_outcome::Waiting>(&outcome)) {
        // The server is still waiting for approval, so the next poll waits for the interval it
        // gave.
        next_poll_ = later(now, waiting->interval);
    } else if (const auto* retry = std::get_if<poll_outcome::Retry>(&outcome)) {
        context_.note(fmt::format("{}; retrying", retry->error.text()));
        // A Retry's wait is raised to at least one second: a Retry asking for no wait still spaces
        // polls a second apart.
        next_poll_ = later(now, std::max(retry->wait, shortest_retry));
    } else if (auto* approved = std::get_if<poll_outcome::Approved>(&outcome)) {
        // The credentials are written before the state changes, because the account check reads
        // them back from this folder. If saving fails, the part signs out with the save error's
        // text instead of becoming signed in.
        if (auto saved = save_credentials(context_.config().credentials_folder, approved->credentials); !saved) {
            context_.note(fmt::format("couldn't keep the sign-in: {}", saved.error().text()));
            become_signed_out(SignOutReason::with_message(saved.error().text()));
            return;
        }
        context_.note(fmt::format("signed in as {}", approved->credentials.user.display_name));
        become_signed_in(std::move(approved->credentials), false);
        // This stops the first Confirmed or NotChecked check from noting "signed in as" a second
        // time.
        signed_in_noted_ = true;
        // The sign-in starts unconfirmed; setting the check time to now makes the confirming check
        // run in this same step.
        next_check_ = now;
    } else {
        const SignOutReason reason = std::get<LoginError>(outcome).reason();
        context_.note(reason.text());
        become_signed_out(reason);
    }
}

void SignInPart::check(Instant now) {
    // The problem is cleared on every check, and only a NotChecked outcome sets it again.
    check_problem_.reset();
    const auto* before = std::get_if<sign_in::SignedInAs>(&state_);
    // The token is taken before any branch replaces the state. In the Checking state there is no
    // token, so follow_token never stops the upload.
    const std::optional<std::string> token_in_use = before ? std::optional(before->credentials.token) : std::nullopt;
    // A live upload still holding another token restarts with the kept one.
    const auto follow_token = [&](const Credentials& kept) {
        if (token_in_use && *token_in_use != kept.token) context_.stop_live_upload();
    };

    CheckOutcome outcome = check_kept_sign_in(context_.config().credentials_folder, api_);
    if (const auto* unreadable = std::get_if<CredentialsError>(&outcome)) {
        context_.note(fmt::format("can't read the sign-in: {}", unreadable->text()));
        become_signed_out(SignOutReason::with_message(unreadable->text()));
    } else if (std::holds_alternative<check_outcome::NothingKept>(outcome)) {
        context_.note("the sign-in kept here is gone: signed out");
        become_signed_out(std::nullopt);
    } else if (auto* confirmed = std::get_if<check_outcome::Confirmed>(&outcome)) {
        if (!signed_in_noted_) context_.note(fmt::format("signed in as {}", confirmed->credentials.user.display_name));
        signed_in_noted_ = true;
        dashboard_url_ = dashboard_address_of(confirmed->me);
        season_start_ = season_start_of(confirmed->me);
        follow_token(confirmed->credentials);
        become_signed_in(std::move(confirmed->credentials), true);
        next_check_ = now + context_.config().sign_in_recheck;
        // A confirmed check resets the back-off, so the next failure starts again from one second.
        check_backoff_ = std::chrono::seconds(1);
    } else if (const auto* refused = std::get_if<check_outcome::Refused>(&outcome)) {
        // What a refused token means is left to handle_refused, the same path other parts use.
        handle_refused(refused->credentials.token);
    } else {
        auto& not_checked = std::get<check_outcome::NotChecked>(outcome);
        if (!signed_in_noted_) {
            context_.note(fmt::format("signed in as {} (not checked: {})", not_checked.credentials.user.display_name,
                                      not_checked.error.text()));
        }
        signed_in_noted_ = true;
        follow_token(not_checked.credentials);
        become_signed_in(std::move(not_checked.credentials), false);
        check_problem_ = check_problem_of(not_checked.error);
        // The back-off doubles after each unconfirmed check. Repeated failures give waits of 1, 2,
        // 4, 8, 16 and 32 seconds, then 60 seconds from then on.
        next_check_ = now + check_backoff_;
        check_backoff_ = std::min(check_backoff_ * 2, longest_backoff);
    }
}

}  // namespace corvane
