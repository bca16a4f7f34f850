/*
 * Runs the device-code sign-in as steps the caller drives: start_device_sign_in builds a SigningIn
 * from the server's answer and tries the approval page. Each poll_once call then maps one token
 * answer to Waiting, Retry, Approved or a LoginError, changing only the state's interval.
 */
#include "agent/login/sign_in_flow.h"

#include <fmt/format.h>

#include "agent/base/time_text.h"

namespace corvane {

namespace {

// Added on each slow_down answer: an interval of 5 s becomes 10 s, then 15 s.
constexpr Duration slow_down_step = std::chrono::seconds(5);
// The shortest wait between two polls. A server that asks for none would
// otherwise have the agent poll without pause.
constexpr Duration shortest_wait = std::chrono::seconds(1);

LoginError denied() { return LoginError{LoginError::Kind::Denied, {}}; }
LoginError expired() { return LoginError{LoginError::Kind::Expired, {}}; }
LoginError api_error(ApiError error) { return LoginError{LoginError::Kind::Api, std::move(error)}; }

}  // namespace

std::string LoginError::text() const {
    switch (kind) {
        case Kind::Denied: return "the sign-in was denied on the dashboard";
        case Kind::Expired: return "the sign-in expired before it was approved: run corvane-agent login again";
        case Kind::Api: return api.text();
    }
    return api.text();
}

SignOutReason LoginError::reason() const {
    switch (kind) {
        case Kind::Denied: return SignOutReason{SignOutReason::Kind::Denied, {}};
        case Kind::Expired: return SignOutReason{SignOutReason::Kind::Expired, {}};
        case Kind::Api: return SignOutReason::with_message(api.text());
    }
    return SignOutReason::with_message(api.text());
}

ApiResult<sign_in::SigningIn> start_device_sign_in(const ApiClient& client, const std::string& device_name,
                                                   const OpenAddress& open, Instant now) {
    auto started = client.start_sign_in(device_name);
    if (!started) return fail(started.error());
    sign_in::SigningIn state;
    state.started = std::move(started.value());
    // The deadline is fixed at start: an expires_in of 900 at now expires the code 900 s later.
    state.expires_at = later(now, whole_seconds(state.started.expires_in));
    // A server interval of 0 becomes 1 s, so polls are never back to back.
    state.interval = std::max<Duration>(whole_seconds(state.started.interval), shortest_wait);
    // A failed open does not stop the sign-in. The reason is kept in open_error, and polling can
    // go on.
    if (auto opened = open_approval_page(open, state.started.verification_uri_complete); !opened) {
        state.open_error = opened.error().text;
    }
    return state;
}

PollOutcome poll_once(const ApiClient& client, sign_in::SigningIn& state, Instant now, WallTime wall) {
    auto answer = client.poll_token(state.started.device_code);
    // Only the unreachable and too-many-requests paths consult this, so an Approved or Pending
    // answer after the deadline is still taken as it is.
    const bool expired_now = now >= state.expires_at;
    if (!answer) {
        if (answer.error().kind == ApiError::Kind::Unreachable) {
            if (expired_now) return expired();
            // An unreachable server is retried after the interval until expiry. Every other API
            // error ends the sign-in.
            return poll_outcome::Retry{answer.error(), std::max(state.interval, shortest_wait)};
        }
        return api_error(answer.error());
    }
    return std::visit(
        [&](auto& poll) -> PollOutcome {
            using Poll = std::decay_t<decltype(poll)>;
            if constexpr (std::is_same_v<Poll, SignedIn>) {
                return poll_outcome::Approved{Credentials{client.base(), std::move(poll.token), std::move(poll.user),
                                                          std::move(poll.device_name), unix_seconds(wall)}};
            } else if constexpr (std::is_same_v<Poll, token_poll::Pending>) {
                return poll_outcome::Waiting{state.interval};
            } else if constexpr (std::is_same_v<Poll, token_poll::SlowDown>) {
                // Saturating, so repeated slow_down answers can't overflow the interval.
                state.interval = saturating_sum(state.interval, slow_down_step);
                return poll_outcome::Waiting{state.interval};
            } else if constexpr (std::is_same_v<Poll, token_poll::AccessDenied>) {
                return denied();
            } else if constexpr (std::is_same_v<Poll, token_poll::ExpiredToken>) {
                return expired();
            } else {
                // The remaining alternative is the rate-limit answer, reported as a 429. Its wait
                // is never below the interval, and the text rounds it up: 7.2 s over a 5 s
                // interval waits 7.2 s and reads "8 s".
                if (expired_now) return expired();
                const Duration wait = std::max<Duration>(poll.wait, state.interval);
                const auto wait_seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
                return poll_outcome::Retry{
                    ApiError::refused(client.base() + "/v1/agent/token", 429,
                                      fmt::format("too many requests: asking again in {} s", wait_seconds)),
                    wait};
            }
        },
        answer.value());
}

}  // namespace corvane
