// Sessions and passes from the devserver, on one manual clock for both sides:
// the pass's lifetime read from the pass, renewal 300 s before its end, a
// session the server ended, failures while the old pass still runs, and a
// refused sign-in.
#include "agent/base/base64url.h"
#include "agent/upload/server_passes.h"

#include <gtest/gtest.h>

#include <sstream>

#include "devserver/crypto.h"
#include "tests/support/dev_server_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Only the first part, the base64url claims, is read for the lifetime; the signature part is never
// checked here.
std::string pass_with(const std::string& claims) { return to_base64url(claims) + ".signature"; }

// The lifetime is exp minus iat when both are non-negative integers and exp is greater than iat;
// any malformed pass, padded base64, non-object JSON, missing claim, or non-positive span falls
// back to 3600 s.
TEST(PassLifetime, ComesFromTheClaimsInThePassOr3600Seconds) {
    struct Case {
        std::string pass;
        Duration lifetime;
    };
    const Case cases[] = {
        {pass_with(R"({"sid":"s","iat":1000,"exp":4600})"), 3600s},
        {pass_with(R"({"iat":0,"exp":600})"), 600s},
        {pass_with(R"({"iat":1000,"exp":1001})"), 1s},
        {"no-dot-at-all", 3600s},
        {"!!!not base64!!!.x", 3600s},
        {to_base64url(R"({"iat":0,"exp":600})") + "==.x", 3600s},
        {pass_with("not json"), 3600s},
        {pass_with(R"([0, 600])"), 3600s},
        {pass_with(R"({"exp":600})"), 3600s},
        {pass_with(R"({"iat":600,"exp":600})"), 3600s},
        {pass_with(R"({"iat":700,"exp":600})"), 3600s},
        {pass_with(R"({"iat":-5,"exp":600})"), 3600s},
        {pass_with(R"({"iat":0.5,"exp":600})"), 3600s},
        {pass_with(R"({"iat":"0","exp":"600"})"), 3600s},
    };
    for (const auto& c : cases) EXPECT_EQ(pass_lifetime(c.pass), c.lifetime) << c.pass;
}

TEST(Secrets, ShowNoValueInAnyTextForm) {
    const Secret token("tok-123");
    EXPECT_EQ(fmt::format("{}", token), "<redacted>");
    std::ostringstream printed;
    printed << token;
    EXPECT_EQ(printed.str(), "<redacted>");
    EXPECT_EQ(token.reveal(), "tok-123");
    // Every occurrence of the secret is replaced, not just the first.
    EXPECT_EQ(without_secret("a tok-123 b tok-123", "tok-123"), "a (hidden) b (hidden)");
}

class ServerPassesTest : public ::testing::Test {
protected:
    // The server and the ServerPasses under test share this clock, so one advance moves both of
    // them.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    testing::DevServerPeer server{testing::options_on(clock, testing::Approval::Automatic)};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    // The device sign-in is approved automatically, so the first poll returns SignedIn; std::get
    // would throw for any other result.
    std::string token = [this] {
        auto started = client.start_sign_in("Workstation");
        return std::get<SignedIn>(client.poll_token(started->device_code).value()).token;
    }();
};

TEST_F(ServerPassesTest, APassIsRenewedWhenNoMoreThan300SecondsOfItAreLeft) {
    ServerPasses passes(client, Secret(token), *clock, {});
    ASSERT_TRUE(passes.get());
    const std::string session = passes.session().value();
    EXPECT_EQ(passes.processor(), server.address() + "/processor");
    const Secret first = passes.pass();

    // A pass the server signs anew holds the new time, so it differs.
    clock->advance(3299s);
    // With a 3600 s pass, 301 s are left at 3299 s, so the pass is kept; at 3300 s exactly 300 are
    // left and it is renewed.
    ASSERT_TRUE(passes.get());
    EXPECT_EQ(passes.pass(), first);

    clock->advance(1s);
    ASSERT_TRUE(passes.get());
    const Secret second = passes.pass();
    EXPECT_NE(second, first);
    EXPECT_EQ(passes.session(), session);
    // The new pass lasts its own hour from now.
    clock->advance(3299s);
    ASSERT_TRUE(passes.get());
    EXPECT_EQ(passes.pass(), second);
}

TEST_F(ServerPassesTest, ASessionTheServerEndedIsReplacedByANewOne) {
    ServerPasses passes(client, Secret(token), *clock, {});
    ASSERT_TRUE(passes.get());
    const std::string ended = passes.session().value();
    ASSERT_EQ(server.call("POST", "/dev/sessions/" + ended + "/end").status, 200);
    // Renewing against an ended session yields a new session id instead of an error.
    ASSERT_TRUE(passes.renew());
    ASSERT_TRUE(passes.session());
    EXPECT_NE(*passes.session(), ended);
    // The new session's pass is renewed under its own id.
    clock->advance(3300s);
    const std::string replacement = *passes.session();
    ASSERT_TRUE(passes.get());
    EXPECT_EQ(passes.session(), replacement);
}

TEST_F(ServerPassesTest, TheOldPassServesWhileItRunsWhenRenewingFails) {
    ServerPasses passes(client, Secret(token), *clock, {});
    ASSERT_TRUE(passes.get());
    const Secret first = passes.pass();
    // The fault's count of two is used up by the renewal tries at 3500 s and 3600 s, so the third
    // get reaches the server.
    server.fault(R"({"path": "/v1/agent/sessions/*", "status": 503, "count": 2})");
    clock->advance(3500s);
    // At 3500 s only 100 s are left and renewal fails, but the still-running pass is returned.
    ASSERT_TRUE(passes.get());
    EXPECT_EQ(passes.pass(), first);
    // Once it has run out, the failure is the answer.
    clock->advance(100s);
    // At 3600 s nothing of the old pass is left, so the renewal failure is returned.
    auto failed = passes.get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ApiError::Kind::Unreachable);
    // And the next renewal that works brings a fresh pass.
    ASSERT_TRUE(passes.get());
    EXPECT_NE(passes.pass(), first);
}

TEST_F(ServerPassesTest, ARefusedSignInIsTheAnswerEvenWhileThePassRuns) {
    ServerPasses passes(client, Secret(token), *clock, {});
    ASSERT_TRUE(passes.get());
    server.revoke(token);
    // A revoked token stops renewal even though the current pass has time left, and the error text
    // must not contain the token.
    auto refused = passes.renew();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ApiError::Kind::NotSignedIn);
    EXPECT_EQ(refused.error().text().find(token), std::string::npos);

    // A fresh instance with the same revoked token fails on its first get.
    ServerPasses later(client, Secret(token), *clock, {});
    EXPECT_EQ(later.get().error().kind, ApiError::Kind::NotSignedIn);
}

TEST_F(ServerPassesTest, TheOverrideReplacesTheProcessorAndABackfillSessionKeepsItsWords) {
    // The override's trailing slashes are stripped before it replaces the processor address.
    ServerPasses passes(client, Secret(token), *clock, {"http://127.0.0.1:9/elsewhere//", "public"});
    ASSERT_TRUE(passes.get());
    EXPECT_EQ(passes.processor(), "http://127.0.0.1:9/elsewhere");
    EXPECT_EQ(passes.session_visibility(), "public");
    // The dashboard link is built from the server address, not from the override, plus the current
    // session id.
    EXPECT_EQ(passes.dashboard_url(), server.address() + "/dashboard?session=" + *passes.session());
}

}  // namespace
}  // namespace corvane
