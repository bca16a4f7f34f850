// The sign-in as the service keeps it: start-up, the commands, and the
// changes of state that every path into SignedInAs and SignedOut shares.
#include <fmt/format.h>

#include "agent/config/credentials.h"
#include "agent/login/approval_page.h"
#include "agent/login/refused_sign_in.h"
#include "agent/login/sign_in_flow.h"
#include "agent/login/sign_out.h"
#include "agent/service/service_impl.h"

namespace corvane {

// Three outcomes: an unreadable credentials store ends signed out with the error text as the
// reason, an empty store ends signed out with no reason, and a kept sign-in becomes Checking,
// which sign_in_due reports as due at once.
void Service::Impl::load_kept_sign_in() {
    auto kept = load_credentials(config.credentials_folder, config.server);
    if (!kept) {
        // The state line only says a sign-in failed; the note says why.
        note(fmt::format("can't read the sign-in: {}", kept.error().text()));
        sign_in = sign_in::SignedOut{SignOutReason::with_message(kept.error().text())};
    } else if (!kept.value()) {
        sign_in = sign_in::SignedOut{};
    } else {
        // The first step checks it with the server.
        sign_in = sign_in::Checking{};
    }
}

// Both problems are cleared first, so a fresh attempt is never shown with the failure of an
// earlier sign-in or check.
void Service::Impl::start_sign_in() {
    sign_out_problem.reset();
    check_problem.reset();
    const Instant now = clock.now();
    auto started = start_device_sign_in(api, config.device_name, config.open_address, now);
    if (!started) {
        note(fmt::format("couldn't start signing in: {}", started.error().text()));
        become_signed_out(SignOutReason::with_message(started.error().text()));
        return;
    }
    if (started->open_error) {
        note(fmt::format("signing in: the approval page didn't open ({})", *started->open_error));
    } else {
        note("signing in: approve it in the browser");
    }
    // The first poll is due one server-given interval after the start time; sign_in_due returns
    // next_poll while the state is SigningIn.
    next_poll = later(now, started->interval);
    sign_in = std::move(started.value());
}

// Every path to SignedOut goes through here: it stops the live upload and older-logs work, forgets
// the dashboard link and check problem, and clears both deadlines. It resets signed_in_noted so
// the next sign-in is noted again. sign_out_problem is left alone, so sign_out_with_server can
// still set it afterwards.
void Service::Impl::become_signed_out(std::optional<SignOutReason> reason) {
    stop_live_upload();
    stop_older_logs(true);
    dashboard_url.reset();
    check_problem.reset();
    next_poll.reset();
    next_check.reset();
    signed_in_noted = false;
    sign_in = sign_in::SignedOut{std::move(reason)};
}

// The caller sets the next check time: at once after an approval, after the
// re-check period when confirmed, after the back-off when not checked.
void Service::Impl::become_signed_in(Credentials credentials, bool confirmed) {
    // account_changed is true when coming from any state other than SignedInAs, or from a
    // different user id; only then are the older logs listed again.
    const auto* before = std::get_if<sign_in::SignedInAs>(&sign_in);
    const bool account_changed = !before || before->credentials.user.id != credentials.user.id;
    // The back-off is reset only on entering SignedInAs, so repeated unchecked results while
    // already signed in keep doubling it.
    if (!before) check_backoff = std::chrono::seconds(1);
    sign_in = sign_in::SignedInAs{std::move(credentials), confirmed};
    // The state is assigned before the workers are brought in line, so they see the new sign-in.
    bring_workers_in_line();
    if (account_changed) relist_older_logs();
}

void Service::Impl::cancel_sign_in(bool with_note) {
    if (!std::holds_alternative<sign_in::SigningIn>(sign_in)) return;
    if (with_note) note("sign-in cancelled");
    become_signed_out(std::nullopt);
}

void Service::Impl::reopen_approval() {
    const auto* signing_in = std::get_if<sign_in::SigningIn>(&sign_in);
    if (!signing_in) return;
    if (auto opened = open_approval_page(config.open_address, signing_in->started.verification_uri_complete); !opened) {
        note(fmt::format("couldn't open the approval page: {}", opened.error().text));
    }
}

// While signing in, cancelling without a note is enough; when already signed out nothing happens;
// Checking and SignedInAs both go to the server.
void Service::Impl::handle_sign_out() {
    if (std::holds_alternative<sign_in::SigningIn>(sign_in)) {
        cancel_sign_in(false);
        return;
    }
    if (std::holds_alternative<sign_in::SignedOut>(sign_in)) return;
    sign_out_with_server();
}

void Service::Impl::sign_out_with_server() {
    // The local state becomes signed out before the server is asked, whatever the answer turns out
    // to be.
    become_signed_out(std::nullopt);
    sign_out_problem.reset();
    auto outcome = sign_out(config.credentials_folder, api);
    if (!outcome) {
        note(sign_out_failed_text(outcome.error()));
        sign_out_problem = Problem{Problem::Kind::Other, outcome.error().text()};
        return;
    }
    note(sign_out_text(*outcome));
    // ServerNotTold still ends the sign-in here but is shown as a SiteNotTold problem carrying the
    // server error.
    if (const auto* not_told = std::get_if<sign_out_outcome::ServerNotTold>(&*outcome)) {
        sign_out_problem = Problem{Problem::Kind::SiteNotTold, not_told->error.text()};
    }
}

// The live upload is stopped first because it may still hold the refused token.
void Service::Impl::handle_refused_sign_in(const std::string& refused_token) {
    stop_live_upload();
    dashboard_url.reset();
    check_problem.reset();
    const auto outcome = settle_refused_sign_in(config.credentials_folder, api.base(), refused_token);
    if (std::holds_alternative<refused_outcome::NewerKept>(outcome)) {
        note("the sign-in was refused, but a newer one is kept here: checking it");
        sign_in = sign_in::Checking{};
        signed_in_noted = false;
        // A newer kept sign-in goes back to Checking, due now, with signed_in_noted cleared so its
        // confirmation is noted.
        next_check = clock.now();
        return;
    }
    note("the sign-in was ended on the site: signed out");
    become_signed_out(SignOutReason{SignOutReason::Kind::EndedOnSite, {}});
    // After becoming signed out, which empties the check problem.
    if (const auto& problem = std::get<refused_outcome::EndedOnSite>(outcome).problem) {
        check_problem = Problem{Problem::Kind::Other, *problem};
    }
}

}  // namespace corvane
