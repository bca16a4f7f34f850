// The service's sign-in against the devserver, on one manual clock for the
// service and the server: the commands, the token poll, the account check
// with its back-off, a refused token and sign-out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "agent/api/api_client.h"
#include "agent/config/credentials.h"
#include "agent/service/service.h"
#include "tests/service/service_fixture.h"
#include "tests/support/dev_server_peer.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::write_file;
using Notes = std::vector<std::string>;

class ServiceSignIn : public testing::ServiceFixture {
protected:
    // The server runs on the fixture's clock, so advancing it moves time for the server as well as
    // the service; the 900 s code expiry below relies on this.
    testing::DevServerPeer server{testing::options_on(clock)};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    CredentialsFolder folder{dir / "agent"};

    // Every token handed out in the test, and every note ever given.
    std::vector<std::string> tokens;
    // Fed by the wrapped note sink that config installs, so TearDown can search every note.
    std::vector<std::string> every_note;

    // Hides the fixture's config, and started_service calls this version: it points the service at
    // the dev server and records each note before passing it on.
    ServiceConfig config() {
        ServiceConfig c = ServiceFixture::config();
        c.server = server.address();
        // keep captures the earlier sink by value, so the wrapper still forwards to it after
        // c.note_sink is replaced.
        c.note_sink = [this, keep = c.note_sink](const std::string& note) {
            every_note.push_back(note);
            keep(note);
        };
        return c;
    }

    // After each test, checks that no note ever contained any token. A token the service got
    // itself through SignIn is known only from the kept file, so that file is loaded here too.
    void TearDown() override {
        // Adds a token only when loading worked and found credentials; a missing or unreadable
        // file adds nothing.
        if (auto kept = load_credentials(folder, server.address()); kept && kept.value()) {
            tokens.push_back((*kept)->token);
        }
        for (const auto& token : tokens) {
            for (const auto& note : every_note) EXPECT_EQ(note.find(token), std::string::npos) << note;
        }
    }

    // A sign-in made and kept by someone else, as corvane-agent login does.
    Credentials keep_sign_in(const std::string& name = "Aldryr") {
        // Signs in through the client directly: start, approve under the given name, then poll
        // once. The poll must return SignedIn because approval came first.
        auto started = client.start_sign_in("Workstation");
        server.approve(started->user_code, name);
        auto polled = client.poll_token(started->device_code);
        const auto& signed_in = std::get<SignedIn>(polled.value());
        Credentials credentials{client.base(), signed_in.token, signed_in.user, signed_in.device_name, 7};
        // Recorded so TearDown can check that no note shows it.
        tokens.push_back(signed_in.token);
        EXPECT_TRUE(save_credentials(folder, credentials));
        return credentials;
    }

    // The file this server's sign-in is kept in, named by sign_in_file_name from the server
    // address.
    std::filesystem::path sign_in_file() const { return dir / "agent" / sign_in_file_name(server.address()).value(); }

    std::string me_url() const { return server.address() + "/v1/agent/me"; }

    // Starts a service and clears the notes of its start.
    std::unique_ptr<Service> started_service() {
        auto service = std::make_unique<Service>(config());
        service->start();
        // start may already give notes, such as the game not being found; clearing them leaves
        // each test only its own notes to compare.
        take_notes();
        return service;
    }
};

// Builds an expected status; confirmed is false when the account check couldn't reach the server.
SignInStatus signed_in_as(const std::string& name, bool confirmed) {
    return sign_in_status::SignedInAs{name, confirmed};
}

// With no reason, this matches a plain sign-out or cancel; failures carry a reason.
SignInStatus signed_out(std::optional<SignOutReason> reason = std::nullopt) {
    return sign_in_status::SignedOut{std::move(reason)};
}

TEST_F(ServiceSignIn, ACodeApprovedInTheBrowserSignsInAndIsCheckedAtOnce) {
    auto service = started_service();
    service->handle(command::SignIn{});
    EXPECT_EQ(take_notes(), Notes{"signing in: approve it in the browser"});
    const ServiceStatus signing_in_status = service->status();
    const auto* signing_in = std::get_if<sign_in_status::SigningIn>(&signing_in_status.sign_in);
    ASSERT_TRUE(signing_in);
    EXPECT_EQ(signing_in->verification_uri_complete, server.address() + "/device?user_code=" + signing_in->user_code);
    // Starting the sign-in opens the approval page itself, once.
    EXPECT_EQ(opened, std::vector<std::string>{signing_in->verification_uri_complete});
    const std::string user_code = signing_in->user_code;

    // Not polled before the interval; polled once it has passed.
    service->step();
    clock->advance(5s);
    service->step();
    EXPECT_TRUE(std::holds_alternative<sign_in_status::SigningIn>(service->status().sign_in));
    EXPECT_TRUE(take_notes().empty());

    service->handle(command::OpenApproval{});
    // OpenApproval opens the same page again, making two.
    EXPECT_EQ(opened.size(), 2u);

    // Approval does nothing until the next poll, due 5 s later.
    server.approve(user_code, "Aldryr");
    clock->advance(5s);
    service->step();
    EXPECT_EQ(take_notes(), Notes{"signed in as Aldryr"});
    const ServiceStatus status = service->status();
    // The account is checked on the same step that gets the token, so the sign-in is already
    // confirmed.
    EXPECT_EQ(status.sign_in, signed_in_as("Aldryr", true));
    ASSERT_TRUE(status.dashboard_url);
    EXPECT_TRUE(status.dashboard_url->starts_with(server.address() + "/dashboard?account="));
    EXPECT_FALSE(status.problem);

    auto kept = load_credentials(folder, server.address());
    ASSERT_TRUE(kept && kept.value());
    EXPECT_EQ((*kept)->user.display_name, "Aldryr");
    // An empty answer means no other user can open the kept sign-in file.
    EXPECT_EQ(testing::others_can_open(sign_in_file()), "");
}

TEST_F(ServiceSignIn, DeniedExpiredAndRefusedSignInsEndSignedOutWithTheirReason) {
    auto service = started_service();
    service->handle(command::SignIn{});
    // Denies the newest code the server handed out, which is this sign-in's.
    server.deny(server.newest_user_code());
    clock->advance(5s);
    service->step();
    EXPECT_EQ(take_notes(), (Notes{"signing in: approve it in the browser", "Sign-in denied"}));
    EXPECT_EQ(service->status().sign_in, signed_out(SignOutReason{SignOutReason::Kind::Denied, {}}));

    service->handle(command::SignIn{});
    // 900 s pass with no approval, so the next poll finds the code expired.
    clock->advance(900s);
    service->step();
    EXPECT_EQ(take_notes(), (Notes{"signing in: approve it in the browser", "Sign-in expired. Try again"}));
    EXPECT_EQ(service->status().sign_in, signed_out(SignOutReason{SignOutReason::Kind::Expired, {}}));

    service->handle(command::SignIn{});
    // A 400 invalid_grant from the token endpoint ends the sign-in, unlike the retried 503 below.
    // The reason's message is the URL, status and error.
    server.fault(R"({"path": "/v1/agent/token", "status": 400, "body": {"error": "invalid_grant"}})");
    clock->advance(5s);
    service->step();
    const std::string text = server.address() + "/v1/agent/token: 400 invalid_grant";
    EXPECT_EQ(take_notes(), (Notes{"signing in: approve it in the browser", "Couldn't sign in: " + text}));
    EXPECT_EQ(service->status().sign_in, signed_out(SignOutReason::with_message(text)));
}

TEST_F(ServiceSignIn, AnUnreachableServerIsNotedAndPolledAgain) {
    auto service = started_service();
    service->handle(command::SignIn{});
    take_notes();
    // A 503 while polling is only noted, with "; retrying", and the sign-in stays SigningIn.
    server.fault(R"({"path": "/v1/agent/token", "status": 503, "body": {"detail": "maintenance"}})");
    clock->advance(5s);
    service->step();
    EXPECT_EQ(take_notes(), Notes{server.address() + "/v1/agent/token: 503 maintenance; retrying"});
    EXPECT_TRUE(std::holds_alternative<sign_in_status::SigningIn>(service->status().sign_in));

    // Approved without a name; the notes below show the dev server's "Dev Player".
    server.approve(server.newest_user_code());
    // 4 s after the failed poll, nothing is collected, so the 5 s interval counts from that poll;
    // 1 s more and the approved code is taken.
    clock->advance(4s);
    service->step();
    EXPECT_TRUE(take_notes().empty());
    clock->advance(1s);
    service->step();
    EXPECT_EQ(take_notes(), Notes{"signed in as Dev Player"});
}

TEST_F(ServiceSignIn, FailingToStartOrToOpenThePageIsNoted) {
    auto service = started_service();
    // The login request itself fails, so no code is shown and the sign-in ends at once with the
    // error as its reason.
    server.fault(R"({"path": "/v1/agent/login", "status": 503, "body": {"detail": "maintenance"}})");
    service->handle(command::SignIn{});
    const std::string text = server.address() + "/v1/agent/login: 503 maintenance";
    EXPECT_EQ(take_notes(), Notes{"couldn't start signing in: " + text});
    EXPECT_EQ(service->status().sign_in, signed_out(SignOutReason::with_message(text)));

    // A faked login reply whose complete URI is ftp: the sign-in goes on, but the page isn't
    // opened because it is not http(s).
    server.fault(R"({"path": "/v1/agent/login", "status": 200, "body": {"device_code": "d", "user_code": "U",
                     "verification_uri": "v", "verification_uri_complete": "ftp://x/device", "expires_in": 900,
                     "interval": 5}})");
    service->handle(command::SignIn{});
    EXPECT_EQ(take_notes(), Notes{"signing in: the approval page didn't open (not an http(s) address, so not opened)"});
    EXPECT_TRUE(opened.empty());
    // OpenApproval refuses the same address again, with its own note.
    service->handle(command::OpenApproval{});
    EXPECT_EQ(take_notes(), Notes{"couldn't open the approval page: not an http(s) address, so not opened"});

    // Cancelling ends signed out with no reason, unlike the failures above.
    service->handle(command::CancelSignIn{});
    EXPECT_EQ(take_notes(), Notes{"sign-in cancelled"});
    EXPECT_EQ(service->status().sign_in, signed_out());
}

TEST_F(ServiceSignIn, ASignInThatCantBeKeptEndsSignedOutWithTheError) {
    // The sign-in file's name is taken by a folder, so it can't be replaced.
    std::filesystem::create_directories(sign_in_file() / "in-the-way");
    auto service = started_service();
    service->handle(command::SignIn{});
    take_notes();
    server.approve(server.newest_user_code());
    clock->advance(5s);
    service->step();
    const Notes notes = take_notes();
    ASSERT_EQ(notes.size(), 1u);
    // The note wraps the save error, and the reason's message is that same error without the
    // prefix.
    EXPECT_TRUE(notes[0].starts_with("couldn't keep the sign-in: can't write the sign-in: ")) << notes[0];
    const ServiceStatus status = service->status();
    const auto* out = std::get_if<sign_in_status::SignedOut>(&status.sign_in);
    ASSERT_TRUE(out && out->reason);
    EXPECT_EQ(out->reason->kind, SignOutReason::Kind::Message);
    EXPECT_EQ("couldn't keep the sign-in: " + out->reason->message, notes[0]);
    // Nothing is checked later: no credentials stayed behind.
    clock->advance(900s);
    service->step();
    EXPECT_TRUE(take_notes().empty());
}

TEST_F(ServiceSignIn, AnUnreachableCheckKeepsTheSignInAndBacksOff) {
    keep_sign_in();
    // The next 100 calls to /v1/agent/me get a 503. faults_left counts the faults left unused, so
    // each drop marks one check.
    server.fault(R"({"path": "/v1/agent/me", "count": 100, "status": 503, "body": {"detail": "maintenance"}})");
    auto service = started_service();
    // Before any step the kept sign-in is only Checking, because the check runs in step and not in
    // start.
    EXPECT_EQ(service->status().sign_in, SignInStatus(sign_in_status::Checking{}));
    service->step();
    EXPECT_EQ(take_notes(), Notes{"signed in as Aldryr (not checked: " + me_url() + ": 503 maintenance)"});
    ServiceStatus status = service->status();
    EXPECT_EQ(status.sign_in, signed_in_as("Aldryr", false));
    EXPECT_EQ(status.problem, (Problem{Problem::Kind::ServerUnreachable, me_url() + ": 503 maintenance"}));
    // Exactly one check has been made so far.
    EXPECT_EQ(server.faults_left(), 99);

    int left = 99;
    // After each failed check the wait doubles from 1 s and stops at 60 s: 1, 2, 4, 8, 16, 32,
    // then 60 and 60.
    for (const Duration wait : {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        // 1 ms short of the wait no check is made; the last 1 ms makes it due.
        clock->advance(wait - 1ms);
        service->step();
        EXPECT_EQ(server.faults_left(), left) << "too early for the check after " << wait.count();
        clock->advance(1ms);
        service->step();
        EXPECT_EQ(server.faults_left(), --left) << "no check after " << wait.count();
    }
    // Repeated failures of the same kind add no notes.
    EXPECT_TRUE(take_notes().empty());

    // Removes the remaining faults, so the check due 60 s later succeeds, confirms the sign-in and
    // clears the problem.
    server.call("DELETE", "/dev/faults");
    clock->advance(60s);
    service->step();
    status = service->status();
    EXPECT_EQ(status.sign_in, signed_in_as("Aldryr", true));
    EXPECT_FALSE(status.problem);
    EXPECT_TRUE(take_notes().empty());

    // Confirmed: the next check comes after fifteen minutes, and a failure then waits 1 s again.
    server.fault(R"({"path": "/v1/agent/me", "count": 100, "status": 500})");
    // At 899 s the fault count is still 100, so no check was made; at 900 s there is one check.
    clock->advance(899s);
    service->step();
    EXPECT_EQ(server.faults_left(), 100);
    clock->advance(1s);
    service->step();
    EXPECT_EQ(server.faults_left(), 99);
    // One failed check after a confirmation is enough to mark the sign-in unconfirmed.
    EXPECT_EQ(service->status().sign_in, signed_in_as("Aldryr", false));
    clock->advance(1s);
    service->step();
    EXPECT_EQ(server.faults_left(), 98);
}

TEST_F(ServiceSignIn, ATokenEndedOnTheSiteSignsOutAndForgetsTheFile) {
    const Credentials kept = keep_sign_in();
    auto service = started_service();
    service->step();
    EXPECT_EQ(take_notes(), Notes{"signed in as Aldryr"});

    // Revoked on the server, so the regular check 900 s later is refused.
    server.revoke(kept.token);
    clock->advance(900s);
    service->step();
    EXPECT_EQ(take_notes(), Notes{"the sign-in was ended on the site: signed out"});
    const ServiceStatus status = service->status();
    EXPECT_EQ(status.sign_in, signed_out(SignOutReason{SignOutReason::Kind::EndedOnSite, {}}));
    EXPECT_FALSE(status.dashboard_url);
    // The refusal also removes the kept file, while an unreachable server leaves it alone.
    EXPECT_FALSE(std::filesystem::exists(sign_in_file()));
}

TEST_F(ServiceSignIn, ASignInReplacedByAnotherProcessIsFollowed) {
    const Credentials first = keep_sign_in("Aldryr");
    auto service = started_service();
    service->step();
    EXPECT_EQ(take_notes(), Notes{"signed in as Aldryr"});

    // The command-line agent signs in again and the old token is ended.
    keep_sign_in("Brenna");
    server.revoke(first.token);
    clock->advance(900s);
    service->step();
    // The newer sign-in was kept before this check began, so one step ends confirmed as Brenna and
    // the file stays.
    EXPECT_EQ(service->status().sign_in, signed_in_as("Brenna", true));
    EXPECT_TRUE(std::filesystem::exists(sign_in_file()));
}

TEST_F(ServiceSignIn, ARefusalOfTheOldTokenWhileANewerIsKeptChecksTheNewerOne) {
    const Credentials first = keep_sign_in("Aldryr");
    auto service = started_service();
    service->step();
    take_notes();

    // The check reads the old token; while the server holds its request the
    // other process keeps a newer sign-in and the old token is ended. Then
    // clearing the fault lets the request go on.
    server.fault(R"({"path": "/v1/agent/me", "delay_ms": 60000})");
    std::atomic<bool> replaced{false};
    std::thread other_process([&] {
        while (server.faults_left() > 0) std::this_thread::sleep_for(1ms);
        keep_sign_in("Brenna");
        server.revoke(first.token);
        replaced = true;
        // Clearing the faults releases the held request, which then meets the revoked old token.
        server.call("DELETE", "/dev/faults");
    });
    clock->advance(900s);
    // This step blocks on the held request until the other thread clears the faults.
    service->step();
    other_process.join();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(take_notes(), Notes{"the sign-in was refused, but a newer one is kept here: checking it"});
    // The refusal doesn't sign out, because a newer sign-in is in the file; the service goes back
    // to Checking and keeps the file.
    EXPECT_EQ(service->status().sign_in, SignInStatus(sign_in_status::Checking{}));
    EXPECT_TRUE(std::filesystem::exists(sign_in_file()));

    // The next step checks the newer token at once, with no 900 s wait, since the clock isn't
    // advanced.
    service->step();
    EXPECT_EQ(take_notes(), Notes{"signed in as Brenna"});
    EXPECT_EQ(service->status().sign_in, signed_in_as("Brenna", true));
}

TEST_F(ServiceSignIn, SigningOutTellsTheServerOrSaysItCouldnt) {
    Credentials kept = keep_sign_in();
    auto service = started_service();
    service->step();
    take_notes();
    service->handle(command::SignOut{});
    EXPECT_EQ(take_notes(), Notes{"signed out (was Aldryr)"});
    EXPECT_EQ(service->status().sign_in, signed_out());
    EXPECT_FALSE(std::filesystem::exists(sign_in_file()));
    // The server no longer accepts the old token, showing that sign-out told it.
    EXPECT_EQ(client.me(kept.token).error().kind, ApiError::Kind::NotSignedIn);

    kept = keep_sign_in();
    service = started_service();
    service->step();
    take_notes();
    // Logout fails with a 503: the local sign-out still happens, and the failure stays as a
    // SiteNotTold problem.
    server.fault(R"({"path": "/v1/agent/logout", "status": 503, "body": {"detail": "maintenance"}})");
    service->handle(command::SignOut{});
    const std::string error = server.address() + "/v1/agent/logout: 503 maintenance";
    EXPECT_EQ(take_notes(), Notes{"signed out here (was Aldryr), but the server couldn't be told: " + error});
    const ServiceStatus status = service->status();
    EXPECT_EQ(status.sign_in, signed_out());
    EXPECT_EQ(status.problem, (Problem{Problem::Kind::SiteNotTold, error}));
    EXPECT_FALSE(std::filesystem::exists(sign_in_file()));

    // Signing in again clears that problem.
    service->handle(command::SignIn{});
    EXPECT_FALSE(service->status().problem);
}

TEST_F(ServiceSignIn, ASignInFileThatWentAwayOrCantBeReadSignsOut) {
    keep_sign_in();
    auto service = started_service();
    service->step();
    take_notes();
    // With the file removed, the next regular check finds nothing kept and ends signed out with no
    // reason.
    std::filesystem::remove(sign_in_file());
    clock->advance(900s);
    service->step();
    EXPECT_EQ(take_notes(), Notes{"the sign-in kept here is gone: signed out"});
    EXPECT_EQ(service->status().sign_in, signed_out());

    keep_sign_in();
    service = started_service();
    service->step();
    take_notes();
    // Not valid JSON, so SignOut can't read the sign-in and reports a problem of kind Other.
    write_file(sign_in_file(), "{");
    service->handle(command::SignOut{});
    const Notes notes = take_notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("couldn't sign out: ")) << notes[0];
    EXPECT_EQ(service->status().problem->kind, Problem::Kind::Other);
}

}  // namespace
}  // namespace corvane
