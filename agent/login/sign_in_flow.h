// The device-code sign-in: ask the server for a code, open the approval page,
// then poll the code one request at a time until the player approves or
// denies it on the site, or it expires. Callers (the service's step, the
// command-line login) decide when to poll; nothing here sleeps or keeps
// anything on disk. Runs on the caller's thread; failures are values.
#pragma once

#include <string>
#include <variant>

#include "agent/api/api_client.h"
#include "agent/login/approval_page.h"
#include "agent/login/sign_in_state.h"

namespace corvane {

// Why a sign-in ended without credentials.
struct LoginError {
    enum class Kind { Denied, Expired, Api };
    Kind kind = Kind::Api;
    ApiError api;  // Api only

    // "the sign-in was denied on the dashboard", "the sign-in expired ...", or the ApiError's text.
    std::string text() const;
    // How the player is shown signed out: Denied, Expired, or Message with the ApiError's text.
    SignOutReason reason() const;
};

// Starts a sign-in: POST /v1/agent/login, then opens the approval page.
// The first poll is due one interval after now.
ApiResult<sign_in::SigningIn> start_device_sign_in(const ApiClient& client, const std::string& device_name,
                                                   const OpenAddress& open, Instant now);

namespace poll_outcome {
// The player hasn't answered yet: poll again after interval.
struct Waiting {
    Duration interval;
};
// The server couldn't be reached or asked for a pause: poll again after wait (never under 1 s).
struct Retry {
    ApiError error;
    Duration wait;
};
struct Approved {
    Credentials credentials;
};
}  // namespace poll_outcome

using PollOutcome = std::variant<poll_outcome::Waiting, poll_outcome::Retry, poll_outcome::Approved, LoginError>;

// Polls the code once. A "slow_down" answer makes state's interval 5 s longer.
PollOutcome poll_once(const ApiClient& client, sign_in::SigningIn& state, Instant now, WallTime wall);

}  // namespace corvane
