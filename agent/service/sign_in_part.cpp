// The sign-in's commands and its changes of state: start-up, signing in and
// out, and the changes that every path into SignedInAs and SignedOut shares.
#include "agent/service/sign_in_part.h"

#include <fmt/format.h>

#include "agent/config/credentials.h"
#include "agent/login/approval_page.h"
#include "agent/login/refused_sign_in.h"
#include "agent/login/sign_in_flow.h"
#include "agent/login/sign_out.h"

namespace corvane {

// The context is held by reference, so it must outlive the part.
SignInPart::SignInPart(PartContext& context, ApiClient api) : context_(context), api_(std::move(api)) {}

void SignInPart::load_kept() {
    auto kept = load_credentials(context_.config().credentials_folder, context_.config().server);
    if (!kept) {
        // The state line only says a sign-in failed; the note says why.
        context_.note(fmt::format("can't read the sign-in: {}", kept.error().text()));
        state_ = sign_in::SignedOut{SignOutReason::with_message(kept.error().text())};
    } else if (!kept.value()) {
        state_ = sign_in::SignedOut{};
    } else {
        // The first step checks it with the server.
        state_ = sign_in::Checking{};
    }
}

// Only a signed-out part starts a sign-in; in any other state the call does nothing.
void SignInPart::start() {
    if (!std::holds_alternative<sign_in::SignedOut>(state_)) return;
    sign_out_problem_.reset();
    check_problem_.reset();
    const Instant now = context_.clock().now();
    auto started = start_device_sign_in(api_, context_.config().device_name, context_.config().open_address, now);
    if (!started) {
        context_.note(fmt::format("couldn't start signing in: {}", started.error().text()));
        become_signed_out(SignOutReason::with_message(started.error().text()));
        return;
    }
    if (started->open_error) {
        context_.note(fmt::format("signing in: the approval page didn't open ({})", *started->open_error));
    } else {
        context_.note("signing in: approve it in the browser");
    }
    next_poll_ = later(now, started->interval);
    state_ = std::move(started.value());
}

// The context hears of the sign-out first. sign_out_problem_ is kept, so sign_out_with_server can
// set it afterwards.
void SignInPart::become_signed_out(std::optional<SignOutReason> reason) {
    context_.signed_out();
    dashboard_url_.reset();
    check_problem_.reset();
    next_poll_.reset();
    next_check_.reset();
    signed_in_noted_ = false;
    state_ = sign_in::SignedOut{std::move(reason)};
}

// account_changed is true from any state other than SignedInAs, or for a different user id; the
// context receives it after the state is set.
void SignInPart::become_signed_in(Credentials credentials, bool confirmed) {
    const auto* before = std::get_if<sign_in::SignedInAs>(&state_);
    const bool account_changed = !before || before->credentials.user.id != credentials.user.id;
    if (!before) check_backoff_ = std::chrono::seconds(1);
    state_ = sign_in::SignedInAs{std::move(credentials), confirmed};
    context_.signed_in(account_changed);
}

void SignInPart::cancel(bool with_note) {
    if (!std::holds_alternative<sign_in::SigningIn>(state_)) return;
    if (with_note) context_.note("sign-in cancelled");
    become_signed_out(std::nullopt);
}

void SignInPart::reopen_approval() {
    const auto* signing_in = std::get_if<sign_in::SigningIn>(&state_);
    if (!signing_in) return;
    if (auto opened =
            open_approval_page(context_.config().open_address, signing_in->started.verification_uri_complete);
        !opened) {
        context_.note(fmt::format("couldn't open the approval page: {}", opened.error().text));
    }
}

// Cancels quietly while signing in, does nothing when signed out, and otherwise ends the sign-in
// with the server.
void SignInPart::sign_out() {
    if (std::holds_alternative<sign_in::SigningIn>(state_)) {
        cancel(false);
        return;
    }
    if (std::holds_alternative<sign_in::SignedOut>(state_)) return;
    sign_out_with_server();
}

// The sign-in ends locally before the server call, so a failed sign-out only leaves a problem
// behind.
void SignInPart::sign_out_with_server() {
    become_signed_out(std::nullopt);
    sign_out_problem_.reset();
    auto outcome = corvane::sign_out(context_.config().credentials_folder, api_);
    if (!outcome) {
        context_.note(sign_out_failed_text(outcome.error()));
        sign_out_problem_ = Problem{Problem::Kind::Other, outcome.error().text()};
        return;
    }
    context_.note(sign_out_text(*outcome));
    if (const auto* not_told = std::get_if<sign_out_outcome::ServerNotTold>(&*outcome)) {
        sign_out_problem_ = Problem{Problem::Kind::SiteNotTold, not_told->error.text()};
    }
}

// The live upload stops first, since it may hold the refused token.
void SignInPart::handle_refused(const std::string& refused_token) {
    context_.stop_live_upload();
    dashboard_url_.reset();
    check_problem_.reset();
    const auto outcome = settle_refused_sign_in(context_.config().credentials_folder, api_.base(), refused_token);
    if (std::holds_alternative<refused_outcome::NewerKept>(outcome)) {
        context_.note("the sign-in was refused, but a newer one is kept here: checking it");
        state_ = sign_in::Checking{};
        signed_in_noted_ = false;
        // A newer kept sign-in is checked at once, with noting reset so its confirmation is
        // announced.
        next_check_ = context_.clock().now();
        return;
    }
    context_.note("the sign-in was ended on the site: signed out");
    become_signed_out(SignOutReason{SignOutReason::Kind::EndedOnSite, {}});
    // After becoming signed out, which empties the check problem.
    if (const auto& problem = std::get<refused_outcome::EndedOnSite>(outcome).problem) {
        check_problem_ = Problem{Problem::Kind::Other, *problem};
    }
}

// Only a sign-in still waiting for approval is dropped, becoming SignedOut with no reason; nothing
// is stepped afterwards, so no poll follows.
void SignInPart::quit() {
    if (std::holds_alternative<sign_in::SigningIn>(state_)) state_ = sign_in::SignedOut{};
}

}  // namespace corvane
