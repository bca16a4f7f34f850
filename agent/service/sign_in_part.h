// The sign-in as the service keeps it: the kept sign-in loaded at start, the
// device sign-in with its token poll, the account check of a kept sign-in
// with its back-off, the sign-out, and what a refused token means. Every
// path into signed in or signed out goes through one change of state, which
// tells the other parts through the context.
//
// Owned by the service, used on its thread only. Failures become notes,
// problems in the status or a sign-out reason.
#pragma once

#include <optional>
#include <string>

#include "agent/api/api_client.h"
#include "agent/login/sign_in_state.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"
#include "agent/service/service_status.h"

namespace corvane {

class SignInPart : public ServicePart {
public:
    // api serves the sign-in, the account check and the sign-out.
    SignInPart(PartContext& context, ApiClient api);

    std::optional<Instant> due() const override;
    void step(Instant now) override;
    void quit() override;

    void load_kept();
    // The commands.
    void start();
    void cancel(bool with_note);
    void reopen_approval();
    void sign_out();
    void handle_refused(const std::string& refused_token);

    const SignInState& state() const { return state_; }
    const std::optional<Problem>& sign_out_problem() const { return sign_out_problem_; }
    const std::optional<Problem>& check_problem() const { return check_problem_; }
    const std::optional<std::string>& dashboard_url() const { return dashboard_url_; }
    const std::optional<std::string>& season_start() const { return season_start_; }

private:
    void become_signed_out(std::optional<SignOutReason> reason);
    // The caller sets the next check time.
    void become_signed_in(Credentials credentials, bool confirmed);
    void sign_out_with_server();
    void poll(Instant now);
    void check(Instant now);

    PartContext& context_;
    ApiClient api_;
    SignInState state_ = sign_in::SignedOut{};
    std::optional<Instant> next_poll_;
    std::optional<Instant> next_check_;
    Duration check_backoff_ = std::chrono::seconds(1);
    bool signed_in_noted_ = false;
    std::optional<Problem> sign_out_problem_;
    std::optional<Problem> check_problem_;
    std::optional<std::string> dashboard_url_;
    std::optional<std::string> season_start_;
};

}  // namespace corvane
