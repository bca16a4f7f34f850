// The API client against the real devserver over loopback: every endpoint,
// the refusal rules, Retry-After, and the token kept out of every text.
#include "agent/api/api_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/dev_server_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Each test gets a fresh devserver and a client pointed at it, so faults and sign-ins never carry
// over between tests.
class ApiClientTest : public ::testing::Test {
protected:
    testing::DevServerPeer server{[] {
        devserver::DevServerOptions options;
        // Three character uploads per hour: the hourly-limit test expects the fourth to be
        // refused.
        options.character_uploads_per_hour = 3;
        return options;
    }()};
    // Declared after server, so it is built after it and server.address() is ready.
    ApiClient client{server.address(), 10s, FrontEnd::Cli};

    // A sign-in approved through the control API.
    SignedIn sign_in(const std::string& name = "Aldryr") {
        // Only one poll follows the start here, unlike the next test, where a second poll straight
        // after the first is told to slow down.
        auto started = client.start_sign_in("Workstation");
        EXPECT_TRUE(started) << started.error().text();
        server.approve(started->user_code, name);
        auto polled = client.poll_token(started->device_code);
        EXPECT_TRUE(polled) << polled.error().text();
        // std::get throws if the poll answered anything other than SignedIn.
        return std::get<SignedIn>(polled.value());
    }
};

TEST_F(ApiClientTest, SignsInAndChecksTheAccount) {
    auto started = client.start_sign_in("Workstation");
    ASSERT_TRUE(started) << started.error().text();
    // The devserver's fixed lifetime and polling interval, in seconds.
    EXPECT_EQ(started->expires_in, 900u);
    EXPECT_EQ(started->interval, 5u);
    EXPECT_EQ(started->verification_uri, server.address() + "/device");
    EXPECT_EQ(started->verification_uri_complete, server.address() + "/device?user_code=" + started->user_code);

    auto pending = client.poll_token(started->device_code);
    ASSERT_TRUE(pending);
    // Before approval the poll is still pending, not an error.
    EXPECT_EQ(pending.value(), TokenPoll(token_poll::Pending{}));

    server.approve(started->user_code, "Aldryr");
    // Polled again at once: the server asks for patience before anything else.
    auto too_soon = client.poll_token(started->device_code);
    ASSERT_TRUE(too_soon);
    EXPECT_EQ(too_soon.value(), TokenPoll(token_poll::SlowDown{}));
}

TEST_F(ApiClientTest, EveryEndpointGivesItsRecord) {
    const SignedIn signed_in = sign_in();
    EXPECT_EQ(signed_in.user.display_name, "Aldryr");
    EXPECT_EQ(signed_in.device_name, "Workstation");
    const std::string& token = signed_in.token;

    auto me = client.me(token);
    ASSERT_TRUE(me) << me.error().text();
    EXPECT_EQ(me->user, signed_in.user);
    // The account's live session page.
    EXPECT_EQ(me->dashboard_url, server.address() + "/dashboard?account=" + signed_in.user.id);
    EXPECT_EQ(me->season_start, "2026-03-03");

    auto live = client.open_live_session(token);
    ASSERT_TRUE(live) << live.error().text();
    EXPECT_FALSE(live->resumed);
    EXPECT_EQ(live->processor_url, server.address() + "/processor");
    auto again = client.open_live_session(token);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->resumed);
    EXPECT_EQ(again->session_id, live->session_id);

    // The test checks only that the pass contains a '.'.
    auto pass = client.renew_pass(token, live->session_id);
    ASSERT_TRUE(pass) << pass.error().text();
    EXPECT_EQ(pass->session_id, live->session_id);
    EXPECT_NE(pass->pass.find('.'), std::string::npos);

    auto gone = client.renew_pass(token, "no/such session?");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ApiError::Kind::Refused);
    EXPECT_EQ(gone.error().status, 404);
    // The session id is percent-encoded as one path segment: '/' becomes %2F, space %20 and '?'
    // %3F.
    EXPECT_EQ(gone.error().url, server.address() + "/v1/agent/sessions/no%2Fsuch%20session%3F/pass");

    auto backfill = client.open_backfill_session(token, "private");
    ASSERT_TRUE(backfill) << backfill.error().text();
    EXPECT_EQ(backfill->visibility, "private");
    EXPECT_NE(backfill->session_id, live->session_id);
    auto bad_visibility = client.open_backfill_session(token, "everyone");
    ASSERT_FALSE(bad_visibility);
    // A refusal reads as URL, status and the server's own message.
    EXPECT_EQ(bad_visibility.error().text(),
              server.address() + "/v1/agent/backfill: 400 visibility should be party, private or public");

    // The gzip of "hello\n".
    const std::string compressed(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\xe7\x02\x00\x20\x30\x3a\x36\x06\x00\x00\x00", 26);
    auto stored = client.store_character_data(token, "0f6a2a4e-1c1b-4d8e-9f0a-1b2c3d4e5f60", compressed);
    ASSERT_TRUE(stored) << stored.error().text();
    const auto& record = std::get<CharacterDataStored>(stored.value());
    EXPECT_EQ(record.file_id, "0f6a2a4e-1c1b-4d8e-9f0a-1b2c3d4e5f60");
    // The stored size is 6, not the 26 bytes sent.
    EXPECT_EQ(record.size, 6u);
    EXPECT_EQ(record.sha256, "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03");

    ASSERT_TRUE(client.log_out(token));
    auto after = client.me(token);
    ASSERT_FALSE(after);
    // After logging out the same token is NotSignedIn, with a text pointing to the login command.
    EXPECT_EQ(after.error().kind, ApiError::Kind::NotSignedIn);
    EXPECT_EQ(after.error().text(), "not signed in to " + server.address() + ": run corvane-agent login");
}

TEST_F(ApiClientTest, TheBaseAddressLosesItsTrailingSlashes) {
    // Both trailing slashes are stripped, so joined paths never hold "//".
    ApiClient slashed(server.address() + "//", 10s, FrontEnd::Cli);
    EXPECT_EQ(slashed.base(), server.address());
    // The fault matches only the exact path: a double slash would miss it.
    server.fault(R"({"path": "/v1/agent/me", "status": 418, "body": {"detail": "here"}})");
    auto me = slashed.me("token");
    ASSERT_FALSE(me);
    // The text is URL, status and the body's detail.
    EXPECT_EQ(me.error().text(), server.address() + "/v1/agent/me: 418 here");
}

// Wording precedence from these cases: error_description over error, and error over a detail that
// isn't a string; a body that isn't JSON is cut to 200 characters (the 300-character html gives
// its first 200); no body leaves nothing after the status. 5xx is Unreachable, 401 NotSignedIn,
// the rest Refused.
TEST_F(ApiClientTest, RefusalsAreWordedFromTheBody) {
    const std::string me_url = server.address() + "/v1/agent/me";
    const std::string html = "<html>" + std::string(294, 'p');
    struct Case {
        std::string fault;
        ApiError::Kind kind;
        std::string text;
    } cases[] = {
        {R"({"status": 503, "body": {"detail": "maintenance"}})", ApiError::Kind::Unreachable,
         me_url + ": 503 maintenance"},
        {R"({"status": 403, "body": {"error": "forbidden here", "detail": 7}})", ApiError::Kind::Refused,
         me_url + ": 403 forbidden here"},
        {R"({"status": 409, "body": {"error_description": "described", "error": "code"}})", ApiError::Kind::Refused,
         me_url + ": 409 described"},
        {json{{"status", 404}, {"body", html}}.dump(), ApiError::Kind::Refused,
         me_url + ": 404 " + html.substr(0, 200)},
        {R"({"status": 500})", ApiError::Kind::Unreachable, me_url + ": 500 "},
        {R"({"status": 401})", ApiError::Kind::NotSignedIn,
         "not signed in to " + server.address() + ": run corvane-agent login"},
        {R"({"status": 302, "body": "elsewhere"})", ApiError::Kind::Refused, me_url + ": 302 elsewhere"},
    };
    // Each case sets its fault just before its one call, with the path filled in here.
    for (const auto& c : cases) {
        auto fault = json::parse(c.fault);
        fault["path"] = "/v1/agent/me";
        server.fault(fault.dump());
        auto me = client.me("token");
        ASSERT_FALSE(me) << c.fault;
        EXPECT_EQ(me.error().kind, c.kind) << c.fault;
        EXPECT_EQ(me.error().text(), c.text) << c.fault;
    }
}

TEST_F(ApiClientTest, A401WithoutATokenIsAnOrdinaryRefusal) {
    // A 401 from the token endpoint, where no token is sent, is a Refused, not NotSignedIn.
    server.fault(R"({"path": "/v1/agent/token", "status": 401, "body": {"error": "invalid_client"}})");
    auto polled = client.poll_token("code");
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().kind, ApiError::Kind::Refused);
    EXPECT_EQ(polled.error().text(), server.address() + "/v1/agent/token: 401 invalid_client");

    // Another RFC 8628 error code is a refusal too.
    auto unknown = client.poll_token("no such code");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, ApiError::Kind::Refused);
    EXPECT_EQ(unknown.error().status, 400);
    // The message is the server's own wording for the unknown code.
    EXPECT_EQ(unknown.error().message, "this device code isn't known here");
}

// A null dashboard_url reads fine; a missing field, a wrong type or a list body is a Refused with
// status 200 naming the problem.
TEST_F(ApiClientTest, AnswersThatCantBeReadAreRefusalsNamingTheProblem) {
    const std::string me_url = server.address() + "/v1/agent/me";
    const json full = {{"user", {{"id", "1"}, {"display_name", "A"}}},
                       {"device_name", "d"},
                       {"created_at", "x"},
                       {"last_used_at", "y"}};
    json without_last_used = full;
    without_last_used.erase("last_used_at");
    json wrong_type = full;
    wrong_type["user"]["id"] = 5;
    json null_dashboard = full;
    null_dashboard["dashboard_url"] = nullptr;

    struct Case {
        std::string body;
        std::optional<std::string> message;  // none: reads fine
    } cases[] = {
        {full.dump(), std::nullopt},
        {null_dashboard.dump(), std::nullopt},
        {without_last_used.dump(), "an answer this agent can't read (missing field last_used_at)"},
        {wrong_type.dump(), "an answer this agent can't read (id should be a string, not a number)"},
        {"[1, 2]", "an answer this agent can't read (the answer should be an object, not a list)"},
    };
    for (const auto& c : cases) {
        server.fault(json{{"path", "/v1/agent/me"}, {"status", 200}, {"body", c.body}}.dump());
        auto me = client.me("token");
        if (!c.message) {
            EXPECT_TRUE(me) << c.body << ": " << me.error().text();
            continue;
        }
        ASSERT_FALSE(me) << c.body;
        EXPECT_EQ(me.error().kind, ApiError::Kind::Refused);
        EXPECT_EQ(me.error().text(), me_url + ": 200 " + *c.message);
    }

    // A body that isn't JSON: only the prefix is checked, since the rest is the parser's own text.
    server.fault(R"({"path": "/v1/agent/me", "status": 200, "body": "not json"})");
    auto garbled = client.me("token");
    ASSERT_FALSE(garbled);
    EXPECT_EQ(garbled.error().status, 200);
    EXPECT_TRUE(garbled.error().message.starts_with("an answer this agent can't read (parse error"))
        << garbled.error().message;
}

// From these cases: an absent or unreadable header gives 60 s; surrounding spaces and tabs and a
// leading '+' are accepted; 0 rises to 1 s; token polls cap at 600 s, uploads at 3600 s, so 601
// gives 600 s and 601 s. A negative number, exponent, date, control byte or non-ASCII byte counts
// as unreadable, while an overlong number gives the cap.
TEST_F(ApiClientTest, RetryAfterIsReadAsSecondsWithinTheCallersBounds) {
    struct Case {
        std::optional<std::string> header;
        Duration token_poll;
        Duration character_data;
    } cases[] = {
        {std::nullopt, 60s, 60s},
        {"30", 30s, 30s},
        {" +30 ", 30s, 30s},
        {"\t45\t", 45s, 45s},
        {"1e3", 60s, 60s},
        {"0", 1s, 1s},
        {"99999", 600s, 3600s},
        {"601", 600s, 601s},
        {"-5", 60s, 60s},
        {"+", 60s, 60s},
        {"", 60s, 60s},
        {"3 0", 60s, 60s},
        {"99999999999999999999999", 600s, 3600s},  // more than any clock holds: as long as allowed
        {"Wed, 21 Oct 2026 07:28:00 GMT", 60s, 60s},
        {"30\x01", 60s, 60s},
        {"3\xc3\xa9"
         "0",
         60s, 60s},
    };
    const std::string token = sign_in().token;
    for (const auto& c : cases) {
        // The same 429 is set on both paths; the trailing * matches any upload id.
        json fault = {{"status", 429}, {"body", {{"detail", "slow down"}}}};
        if (c.header) fault["retry_after"] = *c.header;
        fault["path"] = "/v1/agent/token";
        server.fault(fault.dump());
        fault["path"] = "/v1/agent/character-data/*";
        server.fault(fault.dump());

        const std::string shown = c.header ? "\"" + *c.header + "\"" : "no header";
        auto polled = client.poll_token("code");
        ASSERT_TRUE(polled) << shown << ": " << polled.error().text();
        EXPECT_EQ(polled.value(), TokenPoll(token_poll::TooManyRequests{c.token_poll})) << shown;
        // An empty upload is enough, since the fault answers before anything is stored.
        auto stored = client.store_character_data(token, "id", "");
        ASSERT_TRUE(stored) << shown << ": " << stored.error().text();
        EXPECT_EQ(stored.value(), CharacterDataAnswer(TooManyUploads{c.character_data})) << shown;
    }
}

// The first three uploads are stored; the fourth waits about an hour, the bounds allowing ten
// seconds for time already spent.
TEST_F(ApiClientTest, TheServersOwnHourlyLimitIsA429WithItsWait) {
    const std::string token = sign_in().token;
    const std::string compressed("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                 20);
    for (int i = 0; i < 3; ++i) {
        auto stored = client.store_character_data(token, "f" + std::to_string(i), compressed);
        ASSERT_TRUE(stored) << stored.error().text();
        EXPECT_TRUE(std::holds_alternative<CharacterDataStored>(stored.value()));
    }
    auto limited = client.store_character_data(token, "f4", compressed);
    ASSERT_TRUE(limited) << limited.error().text();
    const auto* wait = std::get_if<TooManyUploads>(&limited.value());
    ASSERT_TRUE(wait);
    EXPECT_GT(wait->wait, 3590s);
    EXPECT_LE(wait->wait, 3600s);
}

// Three transport failures, all Unreachable with the URL first: a dropped connection, a 5 s delay
// against a 200 ms limit, and an address with no devserver behind it.
TEST_F(ApiClientTest, TransportFailuresAreUnreachableWithTheUrl) {
    const std::string me_url = server.address() + "/v1/agent/me";
    server.fault(R"({"path": "/v1/agent/me", "drop": true})");
    auto dropped = client.me("token");
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().kind, ApiError::Kind::Unreachable);
    EXPECT_TRUE(dropped.error().text().starts_with(me_url + ": ")) << dropped.error().text();

    ApiClient impatient(server.address(), 200ms, FrontEnd::Cli);
    server.fault(R"({"path": "/v1/agent/me", "delay_ms": 5000})");
    auto late = impatient.me("token");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, ApiError::Kind::Unreachable);
    // After the URL comes the transport's own timeout text.
    EXPECT_TRUE(late.error().text().starts_with(me_url + ": Operation timed out")) << late.error().text();

    ApiClient nowhere("http://127.0.0.1:9", 10s, FrontEnd::Cli);
    auto refused = nowhere.me("token");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ApiError::Kind::Unreachable);
    EXPECT_TRUE(refused.error().text().starts_with("http://127.0.0.1:9/v1/agent/me: ")) << refused.error().text();
}

// Another thread asking the call to stop cuts it short, whatever its time
// limit; nothing asked, the same client waits for the answer.
TEST_F(ApiClientTest, AStopAskedFromAnotherThreadCutsACallShort) {
    const std::string me_url = server.address() + "/v1/agent/me";
    std::atomic<bool> stop{false};
    // A 60 s limit, so only the stop callback can end the second call early.
    ApiClient stoppable(server.address(), 60s, FrontEnd::Cli, {}, [&] { return stop.load(); });

    // Nothing asks to stop here, so the client waits out the 300 ms delay and gets the 401.
    server.fault(R"({"path": "/v1/agent/me", "delay_ms": 300, "status": 401})");
    auto answered = stoppable.me("token");
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error().kind, ApiError::Kind::NotSignedIn);

    server.fault(R"({"path": "/v1/agent/me", "delay_ms": 60000})");
    std::thread asker([&] {
        while (server.faults_left() > 0) std::this_thread::sleep_for(10ms);
        stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    auto stopped = stoppable.me("token");
    asker.join();
    // Well under the 60 s delay, so the stop, not the delay, ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ApiError::Kind::Unreachable);
    // A stopped call reads as URL followed by HttpClient::stopped_text.
    EXPECT_EQ(stopped.error().text(), me_url + ": " + HttpClient::stopped_text);
}

// The token must appear nowhere, whole or as a 20-character slice from its middle, even when the
// server quotes it back.
TEST_F(ApiClientTest, TheTokenIsInNoErrorText) {
    const std::string token = sign_in().token;
    std::vector<std::string> texts;
    const auto keep = [&](const auto& result) {
        if (!result) texts.push_back(result.error().text());
    };
    // A server that quotes the token back in its refusals.
    for (const char* status : {"400", "403", "503"}) {
        // count 7 covers all seven calls per status through the wildcard path.
        server.fault(json{{"path", "/v1/agent/*"},
                          {"count", 7},
                          {"status", std::stoi(status)},
                          {"body", {{"detail", "bad token " + token}}}}
                         .dump());
        keep(client.me(token));
        keep(client.log_out(token));
        keep(client.open_live_session(token));
        keep(client.renew_pass(token, "s"));
        keep(client.open_backfill_session(token, "party"));
        keep(client.store_character_data(token, "f", ""));
        // The token is sent as the device code, so the poll's errors are checked too.
        keep(client.poll_token(token));
    }
    server.fault(json{{"path", "/v1/agent/me"}, {"status", 404}, {"body", "token=" + token}}.dump());
    keep(client.me(token));
    // 3 statuses × 7 calls + 1 = 22, so every call failed and was checked.
    ASSERT_EQ(texts.size(), 22u);
    for (const auto& text : texts) {
        EXPECT_EQ(text.find(token), std::string::npos) << text;
        EXPECT_EQ(text.find(token.substr(4, 20)), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace corvane
