// The device-code sign-in against the devserver, on a clock the test moves
// for both the agent and the server.
#include "agent/login/sign_in_flow.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/base/time_text.h"
#include "tests/support/dev_server_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Fixture: the dev server peer and every poll share one ManualClock. Advancing it moves the
// server's expiry and interval checks and the agent's deadlines together. open records each
// address it is given instead of launching anything.
class SignInFlow : public ::testing::Test {
protected:
    // Declared ahead of server and client because members are initialised in declaration order,
    // and the server's options are built from this clock.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::DevServerPeer server{testing::options_on(clock)};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    std::vector<std::string> opened;
    // Appends each address and always reports success, so tests can check what was asked to be
    // opened and how many times.
    OpenAddress open = [this](const std::string& address) {
        opened.push_back(address);
        return Status{};
    };

    // Turns a failed start into an exception so each test gets a SigningIn directly. The start
    // instant passed here is what expires_at is measured from.
    sign_in::SigningIn start() {
        auto started = start_device_sign_in(client, "Workstation", open, clock->now());
        if (!started) throw std::runtime_error(started.error().text());
        return std::move(started.value());
    }
    // Passes both the steady now and the wall time. The wall time is what credentials.created_at
    // is later checked against.
    PollOutcome poll(sign_in::SigningIn& state) { return poll_once(client, state, clock->now(), clock->wall()); }
    std::string token_url() const { return server.address() + "/v1/agent/token"; }
};

TEST_F(SignInFlow, StartingOpensTheApprovalPageAndTimesTheCode) {
    const Instant now = clock->now();
    auto state = start();
    // expires_at is the start instant plus the server's lifetime, 900 s with the devserver's
    // default answer here.
    EXPECT_EQ(state.expires_at, now + 900s);
    EXPECT_EQ(state.interval, 5s);
    EXPECT_FALSE(state.open_error);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], server.address() + "/device?user_code=" + state.started.user_code);
}

TEST_F(SignInFlow, OnlyAWebAddressIsOpened) {
    // Each call makes the next login answer carry the given complete address, then starts a
    // sign-in, so the scheme check sees exactly that string.
    const auto answer_with = [&](const std::string& complete) {
        const json body = {{"device_code", "d"},      {"user_code", "U"},
                           {"verification_uri", "v"}, {"verification_uri_complete", complete},
                           {"expires_in", 900},       {"interval", 5}};
        server.fault(json{{"path", "/v1/agent/login"}, {"status", 200}, {"body", body}}.dump());
        return start();
    };
    // Schemes other than http or https are refused, even behind leading spaces. open_error is set,
    // the flow still starts, and open is never called.
    EXPECT_EQ(answer_with("ftp://example.org/device").open_error, "not an http(s) address, so not opened");
    EXPECT_EQ(answer_with("  javascript:alert(1)").open_error, "not an http(s) address, so not opened");
    EXPECT_TRUE(opened.empty());
    // The scheme check ignores case, and the address is passed to open exactly as the server sent
    // it.
    EXPECT_FALSE(answer_with("HTTPS://example.org/device").open_error);
    EXPECT_EQ(opened, std::vector<std::string>{"HTTPS://example.org/device"});
}

// Durations too large for the clock hold at its end instead of wrapping round
// into the past: the code doesn't expire and the wait is unbounded.
TEST_F(SignInFlow, HugeDurationsFromTheServerHoldAtTheEndOfTime) {
    struct Case {
        std::uint64_t expires_in;
        std::uint64_t interval;
    };
    // Each case makes only one field huge, either ten billion seconds or the uint64 maximum, and
    // keeps the other ordinary, so each saturation is checked on its own.
    for (const auto& [expires_in, interval] : {Case{10000000000ull, 5}, Case{18446744073709551615ull, 5},
                                               Case{900, 10000000000ull}, Case{900, 18446744073709551615ull}}) {
        SCOPED_TRACE(std::to_string(expires_in) + " " + std::to_string(interval));
        const json body = {{"device_code", "d"},       {"user_code", "U"},
                           {"verification_uri", "v"},  {"verification_uri_complete", "http://127.0.0.1/d"},
                           {"expires_in", expires_in}, {"interval", interval}};
        server.fault(json{{"path", "/v1/agent/login"}, {"status", 200}, {"body", body}}.dump());
        const Instant now = clock->now();
        auto state = start();
        // A huge expires_in saturates to Instant::max, and a huge interval saturates to
        // Duration::max, independently of each other.
        EXPECT_EQ(state.expires_at, expires_in == 900 ? now + 900s : Instant::max());
        EXPECT_EQ(state.interval, interval == 5 ? Duration(5s) : Duration::max());
    }
}

TEST_F(SignInFlow, WaitsUntilApprovedThenGivesTheCredentials) {
    auto state = start();
    // Waiting the full interval before polling keeps the server from answering slow_down on its
    // own.
    clock->advance(5s);
    auto waiting = poll(state);
    ASSERT_TRUE(std::holds_alternative<poll_outcome::Waiting>(waiting));
    EXPECT_EQ(std::get<poll_outcome::Waiting>(waiting).interval, 5s);

    server.approve(state.started.user_code, "Aldryr");
    clock->advance(5s);
    auto approved = poll(state);
    ASSERT_TRUE(std::holds_alternative<poll_outcome::Approved>(approved));
    const Credentials& credentials = std::get<poll_outcome::Approved>(approved).credentials;
    EXPECT_EQ(credentials.server, server.address());
    EXPECT_EQ(credentials.user.display_name, "Aldryr");
    EXPECT_EQ(credentials.device_name, "Workstation");
    // created_at is the wall clock, in Unix seconds, at the poll that saw the approval.
    EXPECT_EQ(credentials.created_at, unix_seconds(clock->wall()));
    EXPECT_TRUE(credentials.token.starts_with("cvt_"));
}

TEST_F(SignInFlow, EachSlowDownAddsFiveSeconds) {
    auto state = start();
    // Only the next three token requests get slow_down. The fourth poll gets the ordinary pending
    // answer.
    server.fault(R"({"path": "/v1/agent/token", "count": 3, "status": 400, "body": {"error": "slow_down"}})");
    std::vector<Duration> intervals;
    for (int i = 0; i < 4; ++i) {
        // Each wait uses the current interval, which grows by 5 s per slow_down: 5 becomes 10, 15,
        // then 20, and it stays at 20 once the faults run out.
        clock->advance(state.interval);
        auto outcome = poll(state);
        ASSERT_TRUE(std::holds_alternative<poll_outcome::Waiting>(outcome)) << i;
        intervals.push_back(std::get<poll_outcome::Waiting>(outcome).interval);
    }
    EXPECT_EQ(intervals, (std::vector<Duration>{10s, 15s, 20s, 20s}));
}

TEST_F(SignInFlow, TheServersOwnSlowDownComesFromPollingTooSoon) {
    auto state = start();
    clock->advance(5s);
    ASSERT_TRUE(std::holds_alternative<poll_outcome::Waiting>(poll(state)));
    // Only 2 s after the last poll, under the 5 s interval, so the server itself answers slow_down
    // and the agent's interval rises to 10 s.
    clock->advance(2s);
    auto outcome = poll(state);
    ASSERT_TRUE(std::holds_alternative<poll_outcome::Waiting>(outcome));
    EXPECT_EQ(std::get<poll_outcome::Waiting>(outcome).interval, 10s);
    // The server now expects the longer interval too.
    clock->advance(10s);
    outcome = poll(state);
    ASSERT_TRUE(std::holds_alternative<poll_outcome::Waiting>(outcome));
    EXPECT_EQ(std::get<poll_outcome::Waiting>(outcome).interval, 10s);
}

// Both endings are a terminal LoginError that carries a kind, a text for the user and a sign-out
// reason.
TEST_F(SignInFlow, DeniedAndExpiredEndTheSignIn) {
    auto denied = start();
    server.deny(denied.started.user_code);
    clock->advance(5s);
    auto outcome = poll(denied);
    ASSERT_TRUE(std::holds_alternative<LoginError>(outcome));
    EXPECT_EQ(std::get<LoginError>(outcome).kind, LoginError::Kind::Denied);
    EXPECT_EQ(std::get<LoginError>(outcome).text(), "the sign-in was denied on the dashboard");
    EXPECT_EQ(std::get<LoginError>(outcome).reason().text(), "Sign-in denied");

    auto expired = start();
    // Advancing exactly 900 s lands on expires_at, and that poll already reports Expired.
    clock->advance(900s);
    outcome = poll(expired);
    ASSERT_TRUE(std::holds_alternative<LoginError>(outcome));
    EXPECT_EQ(std::get<LoginError>(outcome).kind, LoginError::Kind::Expired);
    EXPECT_EQ(std::get<LoginError>(outcome).text(),
              "the sign-in expired before it was approved: run corvane-agent login again");
    EXPECT_EQ(std::get<LoginError>(outcome).reason().text(), "Sign-in expired. Try again");
}

TEST_F(SignInFlow, TooManyRequestsWaitsTheLongerOfRetryAfterAndTheInterval) {
    auto state = start();
    struct Case {
        const char* retry_after;
        Duration wait;
        const char* seconds;
    } cases[] = {{"2", 5s, "5"}, {"30", 30s, "30"}, {"900", 600s, "600"}};
    for (const auto& c : cases) {
        // The clock is not moved between these polls, so a 429 gives Retry however soon it comes.
        server.fault(json{{"path", "/v1/agent/token"}, {"status", 429}, {"retry_after", c.retry_after}}.dump());
        auto outcome = poll(state);
        ASSERT_TRUE(std::holds_alternative<poll_outcome::Retry>(outcome)) << c.retry_after;
        const auto& retry = std::get<poll_outcome::Retry>(outcome);
        EXPECT_EQ(retry.wait, c.wait);
        EXPECT_EQ(retry.error.text(), token_url() + ": 429 too many requests: asking again in " + c.seconds + " s");
    }
    // Once past expiry, a 429 no longer gives Retry and the sign-in ends as Expired.
    clock->advance(900s);
    server.fault(R"({"path": "/v1/agent/token", "status": 429, "retry_after": "2"})");
    auto late = poll(state);
    ASSERT_TRUE(std::holds_alternative<LoginError>(late));
    EXPECT_EQ(std::get<LoginError>(late).kind, LoginError::Kind::Expired);
}

TEST_F(SignInFlow, AnUnreachableServerIsRetriedUntilTheCodeExpires) {
    auto state = start();
    // A 503 is retried after the interval, and the error text takes the body's detail.
    server.fault(R"({"path": "/v1/agent/token", "status": 503, "body": {"detail": "maintenance"}})");
    auto outcome = poll(state);
    ASSERT_TRUE(std::holds_alternative<poll_outcome::Retry>(outcome));
    EXPECT_EQ(std::get<poll_outcome::Retry>(outcome).wait, 5s);
    EXPECT_EQ(std::get<poll_outcome::Retry>(outcome).error.text(), token_url() + ": 503 maintenance");

    // curl asks once more on a fresh connection when a reused one dies unanswered.
    server.fault(R"({"path": "/v1/agent/token", "count": 2, "drop": true})");
    outcome = poll(state);
    ASSERT_TRUE(std::holds_alternative<poll_outcome::Retry>(outcome));
    EXPECT_EQ(std::get<poll_outcome::Retry>(outcome).error.kind, ApiError::Kind::Unreachable);

    clock->advance(900s);
    // Past expiry, even a 502 ends the sign-in as Expired instead of being retried.
    server.fault(R"({"path": "/v1/agent/token", "status": 502})");
    outcome = poll(state);
    ASSERT_TRUE(std::holds_alternative<LoginError>(outcome));
    EXPECT_EQ(std::get<LoginError>(outcome).kind, LoginError::Kind::Expired);
}

TEST_F(SignInFlow, AnyOtherAnswerEndsTheSignInWithItsText) {
    auto state = start();
    // A 400 whose error is neither pending nor slow_down ends the sign-in with kind Api. The
    // sign-out reason carries the same text.
    server.fault(R"({"path": "/v1/agent/token", "status": 400, "body": {"error": "invalid_grant"}})");
    auto outcome = poll(state);
    ASSERT_TRUE(std::holds_alternative<LoginError>(outcome));
    const LoginError& error = std::get<LoginError>(outcome);
    EXPECT_EQ(error.kind, LoginError::Kind::Api);
    EXPECT_EQ(error.text(), token_url() + ": 400 invalid_grant");
    EXPECT_EQ(error.reason(), SignOutReason::with_message(token_url() + ": 400 invalid_grant"));

    // A 200 whose token contains a space cannot be read, and it ends the sign-in too.
    server.fault(R"({"path": "/v1/agent/token", "status": 200, "body": {"token": "two words"}})");
    outcome = poll(state);
    ASSERT_TRUE(std::holds_alternative<LoginError>(outcome));
    EXPECT_EQ(std::get<LoginError>(outcome).text(),
              token_url() + ": 200 an answer this agent can't read (token should be visible ASCII without spaces)");
}

}  // namespace
}  // namespace corvane
