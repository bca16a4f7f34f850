// The kept sign-in against the devserver: the account check, sign-out, and
// a token the server refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/login/account_check.h"
#include "agent/login/refused_sign_in.h"
#include "agent/login/sign_out.h"
#include "tests/support/dev_server_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::write_file;

// Each test gets a fresh devserver, a fresh temp folder and a client of its own.
class KeptSignIn : public ::testing::Test {
protected:
    testing::DevServerPeer server;
    testing::TempDir dir;
    CredentialsFolder folder{dir / "agent"};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};

    // Signs in through the server and keeps the sign-in, as an approval does.
    Credentials keep_sign_in(const std::string& name = "Aldryr") {
        // Runs the device sign-in: the server approves the user code under the given name, so a
        // single poll returns SignedIn, and std::get throws if it doesn't.
        auto started = client.start_sign_in("Workstation");
        server.approve(started->user_code, name);
        auto polled = client.poll_token(started->device_code);
        const auto& signed_in = std::get<SignedIn>(polled.value());
        Credentials credentials{client.base(), signed_in.token, signed_in.user, signed_in.device_name, 7};
        EXPECT_TRUE(save_credentials(folder, credentials));
        return credentials;
    }
    // The file's name comes from the server address, so it is the one file the calls under test
    // read.
    std::filesystem::path sign_in_file() const { return dir / "agent" / sign_in_file_name(server.address()).value(); }
};

TEST_F(KeptSignIn, TheCheckHasAnOutcomeForEveryCase) {
    // With no file yet, the check reports NothingKept without an error.
    EXPECT_TRUE(std::holds_alternative<check_outcome::NothingKept>(check_kept_sign_in(folder, client)));

    const Credentials kept = keep_sign_in();
    auto confirmed = check_kept_sign_in(folder, client);
    ASSERT_TRUE(std::holds_alternative<check_outcome::Confirmed>(confirmed));
    EXPECT_EQ(std::get<check_outcome::Confirmed>(confirmed).credentials, kept);
    EXPECT_EQ(std::get<check_outcome::Confirmed>(confirmed).me.user.display_name, "Aldryr");

    // The later check gets a real answer, so this fault doesn't outlast the check it was set for.
    server.fault(R"({"path": "/v1/agent/me", "status": 503, "body": {"detail": "maintenance"}})");
    auto not_checked = check_kept_sign_in(folder, client);
    ASSERT_TRUE(std::holds_alternative<check_outcome::NotChecked>(not_checked));
    EXPECT_EQ(std::get<check_outcome::NotChecked>(not_checked).error.text(),
              server.address() + "/v1/agent/me: 503 maintenance");

    // A revoked token makes the check Refused, carrying the kept credentials so the caller can
    // tell which token failed.
    server.revoke(kept.token);
    auto refused = check_kept_sign_in(folder, client);
    ASSERT_TRUE(std::holds_alternative<check_outcome::Refused>(refused));
    EXPECT_EQ(std::get<check_outcome::Refused>(refused).credentials.token, kept.token);

    // An unreadable file is a CredentialsError of kind Parse, not a Refused.
    write_file(sign_in_file(), "{");
    auto unreadable = check_kept_sign_in(folder, client);
    ASSERT_TRUE(std::holds_alternative<CredentialsError>(unreadable));
    EXPECT_EQ(std::get<CredentialsError>(unreadable).kind, CredentialsError::Kind::Parse);
}

TEST(AccountAnswer, KeepsOnlyAWebDashboardAndARealSeasonStart) {
    // Each case pairs what the server sent with what is kept: only an http or https address,
    // trimmed and with its scheme in any case, and only a real date in full YYYY-MM-DD form, so
    // 2024-02-29 is kept while 2026-02-30 and 2026-8-18 are not.
    struct Case {
        std::optional<std::string> dashboard;
        std::optional<std::string> kept_dashboard;
        std::optional<std::string> season;
        std::optional<std::string> kept_season;
    } cases[] = {
        {"https://corvane.example/live", "https://corvane.example/live", "2026-08-18", "2026-08-18"},
        {"  HTTP://corvane.example/ ", "HTTP://corvane.example/", "2024-02-29", "2024-02-29"},
        {"javascript:alert(1)", std::nullopt, "2026-02-30", std::nullopt},
        {"ftp://corvane.example", std::nullopt, "2026-8-18", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        AgentMe me;
        me.dashboard_url = c.dashboard;
        me.season_start = c.season;
        EXPECT_EQ(dashboard_address_of(me), c.kept_dashboard) << c.dashboard.value_or("none");
        EXPECT_EQ(season_start_of(me), c.kept_season) << c.season.value_or("none");
    }
}

TEST_F(KeptSignIn, SigningOutTellsTheServerAndDeletesTheFile) {
    // Signing out with nothing kept succeeds as NothingKept.
    auto nothing = sign_out(folder, client);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(std::holds_alternative<sign_out_outcome::NothingKept>(*nothing));

    const Credentials kept = keep_sign_in();
    auto told = sign_out(folder, client);
    ASSERT_TRUE(told);
    ASSERT_TRUE(std::holds_alternative<sign_out_outcome::ServerTold>(*told));
    EXPECT_EQ(std::get<sign_out_outcome::ServerTold>(*told).credentials.user.display_name, "Aldryr");
    EXPECT_FALSE(std::filesystem::exists(sign_in_file()));
    // After ServerTold the server refuses the token.
    EXPECT_EQ(client.me(kept.token).error().kind, ApiError::Kind::NotSignedIn);
}

TEST_F(KeptSignIn, TheFileGoesEvenWhenTheServerCantBeTold) {
    const Credentials kept = keep_sign_in();
    // The logout call fails, yet the file is deleted and the error is returned in ServerNotTold.
    server.fault(R"({"path": "/v1/agent/logout", "status": 503, "body": {"detail": "maintenance"}})");
    auto not_told = sign_out(folder, client);
    ASSERT_TRUE(not_told);
    ASSERT_TRUE(std::holds_alternative<sign_out_outcome::ServerNotTold>(*not_told));
    EXPECT_EQ(std::get<sign_out_outcome::ServerNotTold>(*not_told).error.text(),
              server.address() + "/v1/agent/logout: 503 maintenance");
    EXPECT_FALSE(std::filesystem::exists(sign_in_file()));
    // The server still takes the token it wasn't told about.
    EXPECT_TRUE(client.me(kept.token));

    // A token the site ended already counts as told.
    keep_sign_in();
    // All tokens are ended on the site first, so the logout is refused; sign_out counts that as
    // ServerTold.
    server.call("POST", "/dev/tokens/revoke", R"({"all": true})");
    auto ended = sign_out(folder, client);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(std::holds_alternative<sign_out_outcome::ServerTold>(*ended));
    EXPECT_FALSE(std::filesystem::exists(sign_in_file()));

    // An unreadable file makes sign_out fail with a Parse error.
    write_file(sign_in_file(), "{");
    auto unreadable = sign_out(folder, client);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind, CredentialsError::Kind::Parse);
}

TEST_F(KeptSignIn, ARefusedTokenIsDeletedOnlyWhenItIsStillTheOneKept) {
    const Credentials old_one = keep_sign_in();
    // The second sign-in replaces the kept file, so old_one is no longer the one kept.
    const Credentials newer = keep_sign_in("Aldryr");
    // The refused token is not the kept one, so the answer is NewerKept and the file stays.
    auto newer_kept = settle_refused_sign_in(folder, client.base(), old_one.token);
    EXPECT_TRUE(std::holds_alternative<refused_outcome::NewerKept>(newer_kept));
    EXPECT_TRUE(std::filesystem::exists(sign_in_file()));

    auto ended = settle_refused_sign_in(folder, client.base(), newer.token);
    ASSERT_TRUE(std::holds_alternative<refused_outcome::EndedOnSite>(ended));
    EXPECT_FALSE(std::get<refused_outcome::EndedOnSite>(ended).problem);
    EXPECT_FALSE(std::filesystem::exists(sign_in_file()));

    // With nothing kept, the refused token still settles as EndedOnSite with no problem.
    auto nothing = settle_refused_sign_in(folder, client.base(), newer.token);
    ASSERT_TRUE(std::holds_alternative<refused_outcome::EndedOnSite>(nothing));
    EXPECT_FALSE(std::get<refused_outcome::EndedOnSite>(nothing).problem);

    write_file(sign_in_file(), "{");
    // When the file can't be read, it is left in place and EndedOnSite carries a problem text.
    auto unreadable = settle_refused_sign_in(folder, client.base(), newer.token);
    ASSERT_TRUE(std::holds_alternative<refused_outcome::EndedOnSite>(unreadable));
    ASSERT_TRUE(std::get<refused_outcome::EndedOnSite>(unreadable).problem);
    EXPECT_NE(std::get<refused_outcome::EndedOnSite>(unreadable).problem->find("isn't a sign-in this agent can read"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(sign_in_file()));
}

}  // namespace
}  // namespace corvane
