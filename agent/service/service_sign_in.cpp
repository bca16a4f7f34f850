// The sign-in as the service keeps it: start-up, signing out, cancelling.
#include <fmt/format.h>

#include "agent/config/credentials.h"
#include "agent/login/approval_page.h"
#include "agent/service/service_impl.h"

namespace corvane {

void Service::Impl::load_kept_sign_in() {
    auto kept = load_credentials(config.credentials_folder, config.server);
    if (!kept) {
        sign_in = sign_in::SignedOut{SignOutReason::with_message(kept.error().text())};
    } else if (!kept.value()) {
        sign_in = sign_in::SignedOut{};
    } else {
        // The first step checks it with the server.
        sign_in = sign_in::Checking{};
    }
}

void Service::Impl::become_signed_out(std::optional<SignOutReason> reason) {
    stop_live_upload();
    stop_older_logs();
    dashboard_url.reset();
    check_problem.reset();
    sign_in = sign_in::SignedOut{std::move(reason)};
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

void Service::Impl::handle_sign_out() {
    if (std::holds_alternative<sign_in::SigningIn>(sign_in)) {
        cancel_sign_in(false);
        return;
    }
    if (std::holds_alternative<sign_in::SignedOut>(sign_in)) return;
    sign_out_with_server();
}

}  // namespace corvane
