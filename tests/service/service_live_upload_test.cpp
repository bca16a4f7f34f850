// The live upload inside the service, against the devserver's API and
// processor on one manual clock: when it runs, how its steps are timed, its
// notes and status, a refused sign-in, and what stopping keeps.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "agent/api/api_client.h"
#include "agent/config/credentials.h"
#include "agent/logs/log_listing.h"
#include "agent/service/service.h"
#include "agent/service/service_thread.h"
#include "agent/upload/names_file.h"
#include "tests/service/service_fixture.h"
#include "tests/support/dev_server_peer.h"
#include "tests/support/game_folder.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::write_file;
using Notes = std::vector<std::string>;
namespace fs = std::filesystem;

const std::string header = "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n";

std::string lines(std::size_t size, int first = 0) {
    std::string text;
    for (int i = first; text.size() < size; ++i) {
        text += "12/14/2026 20:16:02.410-5  SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0," +
                std::to_string(i) + ",0,0,0,1,0,0,0,2620.45,-4892.46,2335,4.9466,80,173548,97211,-1,4,0,0,0,AOE\n";
    }
    return text;
}

void append(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

class ServiceLiveUpload : public testing::ServiceFixture {
protected:
    testing::DevServerPeer server{testing::options_on(clock, testing::Approval::Automatic)};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    CredentialsFolder folder{dir / "agent"};
    const fs::path logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    const fs::path log = logs / "WoWCombatLog-121426_201500.txt";
    std::string content = header + lines(3 * 1048576);
    std::string token;
    std::vector<std::string> every_note;

    ServiceLiveUpload() {
        write_file(log, content);
        search_result = GameFound{testing::found_install(dir / "World of Warcraft"), {}};
        clock->set_wall(*newest_stamp(logs) + 5s);
        auto started = client.start_sign_in("Workstation");
        const auto signed_in = std::get<SignedIn>(client.poll_token(started->device_code).value());
        token = signed_in.token;
        EXPECT_TRUE(save_credentials(folder, {client.base(), token, signed_in.user, signed_in.device_name, 7}));
    }

    // No note holds the token or a pass: every pass this server signs begins
    // with the base64url of {"sid":".
    void TearDown() override {
        for (const auto& note : every_note) {
            EXPECT_EQ(note.find(token), std::string::npos) << note;
            EXPECT_EQ(note.find("eyJzaWQiOi"), std::string::npos) << note;
        }
    }

    ServiceConfig config() {
        ServiceConfig c = ServiceFixture::config();
        c.server = server.address();
        c.note_sink = [this, keep = c.note_sink](const std::string& note) {
            every_note.push_back(note);
            keep(note);
        };
        return c;
    }

    std::unique_ptr<Service> started_service() {
        auto service = std::make_unique<Service>(config());
        service->start();
        take_notes();
        return service;
    }

    // Steps the service as its loop would, moving the clock by each wait
    // (never sleeping), until it would wait for at least `settled`.
    void settle(Service& service, Duration settled = 500ms, int limit = 500) {
        for (int i = 0; i < limit; ++i) {
            const Duration wait = service.step();
            if (wait >= settled) return;
            clock->advance(wait);
        }
        ADD_FAILURE() << "the service didn't settle";
    }

    std::string live_session() { return client.open_live_session(token)->session_id; }
    std::string held() {
        const auto path = server.data_folder() / "sessions" / live_session() / log.filename();
        return fs::exists(path) ? testing::read_file(path) : std::string("(nothing)");
    }
    LiveUploadStatus sending() const { return live_upload_status::Sending{log.filename().string(), content.size()}; }
};

TEST_F(ServiceLiveUpload, RunsWhileSignedInWithAFolderAndUploadingOn) {
    auto service = started_service();
    EXPECT_EQ(service->status().live_upload, LiveUploadStatus(live_upload_status::WaitingForLog{}));
    settle(*service);
    EXPECT_EQ(take_notes(), (Notes{"signed in as Dev Player", "uploading " + log.string()}));
    EXPECT_TRUE(held() == content);
    EXPECT_EQ(service->status().live_upload, sending());
    EXPECT_TRUE(service->status().activity->sent_everything);

    // Paused: nothing more goes up.
    service->handle(command::SetUploading{false});
    EXPECT_EQ(service->status().live_upload, LiveUploadStatus(live_upload_status::Off{}));
    const std::string more = lines(20000, 100000);
    append(log, more);
    settle(*service);
    EXPECT_EQ(held().size(), content.size());

    // On again: a new live upload carries on where the processor stands.
    service->handle(command::SetUploading{true});
    settle(*service);
    content += more;
    EXPECT_TRUE(held() == content);
    EXPECT_EQ(take_notes(),
              (Notes{"uploading turned off", "uploading turned on",
                     fmt::format("uploading {}, resuming at byte {}", log.string(), content.size() - more.size())}));

    service->handle(command::SignOut{});
    EXPECT_EQ(service->status().live_upload, LiveUploadStatus(live_upload_status::Off{}));
}

TEST_F(ServiceLiveUpload, ANewerSignInKeptMeanwhileRestartsTheUploadWithItsToken) {
    auto service = started_service();
    settle(*service);
    take_notes();
    const std::string first_session = live_session();
    // corvane-agent login signs in again and keeps the new sign-in.
    auto started = client.start_sign_in("Workstation");
    const auto signed_in = std::get<SignedIn>(client.poll_token(started->device_code).value());
    ASSERT_TRUE(save_credentials(folder, {client.base(), signed_in.token, signed_in.user, signed_in.device_name, 8}));
    const std::string old_token = std::exchange(token, signed_in.token);
    every_note.clear();

    // At the next account check the live upload starts again with the new
    // token, which the server gives a live session of its own. (The game
    // wrote to the log lately, so it goes up whole there.)
    clock->advance(900s);
    testing::set_modified(log, clock->wall() - 5s);
    settle(*service);
    EXPECT_EQ(take_notes(), Notes{"uploading " + log.string()});
    EXPECT_NE(live_session(), first_session);
    EXPECT_TRUE(held() == content);
    for (const auto& note : every_note) EXPECT_EQ(note.find(old_token), std::string::npos) << note;
}

TEST_F(ServiceLiveUpload, ItsStepsFollowItsOutcomesAndItsNotesReachTheSink) {
    auto service = started_service();
    settle(*service);
    take_notes();
    const std::string session = live_session();
    const std::string path = "/processor/v1/sessions/" + session + "/files/" + log.filename().string();
    server.fault(R"({"path": ")" + path +
                 R"(*", "method": "POST", "status": 503, "body": {"error": "busy"}, "count": 2})");
    append(log, lines(5000, 100000));

    // The live upload reads the new bytes at its next drain time, and the
    // step after an upload that was done comes at once.
    clock->advance(500ms);
    service->step();
    const std::string text =
        fmt::format("uploading to {}{}?offset={}: 503 busy", server.address(), path, content.size());
    EXPECT_EQ(take_notes(), Notes{text + "; retrying"});
    EXPECT_EQ(service->status().live_upload, LiveUploadStatus(live_upload_status::Retrying{text}));
    EXPECT_FALSE(service->status().activity->sent_everything);
    // Waiting out the back-off; the folder is looked at meanwhile.
    EXPECT_EQ(service->step(), 500ms);
    clock->advance(500ms);
    service->step();
    clock->advance(500ms);
    service->step();  // 1 s: fails again, now for 2 s
    EXPECT_TRUE(take_notes().empty());
    clock->advance(2s);
    EXPECT_EQ(service->step(), 0ms);
    EXPECT_EQ(take_notes(), Notes{"recovered"});
    settle(*service);
    EXPECT_TRUE(service->status().activity->sent_everything);
}

TEST_F(ServiceLiveUpload, TheBackOffCountsFromTheEndOfAFailedRequest) {
    auto service = started_service();
    settle(*service);
    take_notes();
    const std::string path = "/processor/v1/sessions/" + live_session() + "/files/" + log.filename().string();
    server.fault(R"({"path": ")" + path +
                 R"(*", "method": "POST", "status": 503, "body": {"error": "busy"}, "delay_ms": 2000})");
    append(log, lines(5000, 100000));
    clock->advance(500ms);

    // The processor answers after 30 s on the service's clock.
    std::thread slow_processor([&] {
        while (server.faults_left() > 0) std::this_thread::sleep_for(10ms);
        clock->advance(30s);
    });
    service->step();
    slow_processor.join();
    const auto failed = take_notes();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].ends_with("503 busy; retrying")) << failed[0];

    // Stepped again before the back-off from the answer is over (a command,
    // a status to publish, another deadline): no request goes out.
    service->step();
    clock->advance(999ms);
    service->step();
    EXPECT_TRUE(take_notes().empty());
    clock->advance(1ms);
    service->step();
    EXPECT_EQ(take_notes(), Notes{"recovered"});
}

TEST_F(ServiceLiveUpload, ASessionRefusedForTheSignInSignsOut) {
    server.fault(R"({"path": "/v1/agent/session", "status": 401, "body": {"detail": "token revoked"}})");
    auto service = started_service();
    settle(*service);
    EXPECT_EQ(take_notes(), (Notes{"signed in as Dev Player", "the sign-in was ended on the site: signed out"}));
    EXPECT_EQ(service->status().sign_in,
              SignInStatus(sign_in_status::SignedOut{SignOutReason{SignOutReason::Kind::EndedOnSite, {}}}));
    EXPECT_EQ(service->status().live_upload, LiveUploadStatus(live_upload_status::Off{}));
    EXPECT_FALSE(load_credentials(folder, server.address()).value());
}

TEST_F(ServiceLiveUpload, StoppingKeepsWhatWentUpInUploadsJson) {
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    auto service = started_service();
    settle(*service);
    const auto path = dir / "agent" / "uploads.json";
    // The entry was written when the log was announced; what it holds since waits up to 30 s.
    EXPECT_EQ(read_names_file(path).value().uploads.at(0).stored, std::nullopt);
    service->handle(command::Quit{});
    EXPECT_EQ(read_names_file(path).value().uploads.at(0).stored, content.size());
}

// The settings folder's disk is full while logs go up and the upload is
// paused: once writing works again, uploads.json gets everything, so that a
// restart neither sends a log again nor forgets one.
TEST_F(ServiceLiveUpload, WhatUploadsJsonCouldntKeepIsWrittenOnceWritingWorks) {
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    const auto path = dir / "agent" / "uploads.json";
    // A folder in its place: nothing can be renamed over it.
    fs::create_directories(path / "in the way");
    auto service = started_service();
    settle(*service);
    ASSERT_TRUE(held() == content);
    service->handle(command::SetUploading{false});
    const auto notes = take_notes();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& note) {
        return note.starts_with("couldn't keep ");
    })) << fmt::format("{}", fmt::join(notes, "\n"));

    fs::remove_all(path);
    clock->advance(30s);
    settle(*service);
    const auto kept = read_names_file(path);
    ASSERT_TRUE(kept) << kept.error().text;
    ASSERT_EQ(kept->uploads.size(), 1u);
    EXPECT_EQ(kept->uploads[0].stored, content.size());
    // Nothing more to write: the service sleeps as long as it likes.
    EXPECT_GE(service->step(), 500ms);
}

TEST_F(ServiceLiveUpload, TheFollowersProblemComesAfterTheSettingsProblem) {
    auto service = started_service();
    settle(*service);
    take_notes();
    // The logs folder turns into a file.
    fs::remove_all(logs);
    write_file(logs, "not a folder");
    clock->advance(500ms);
    settle(*service);
    const std::string problem = "reading the logs folder " + logs.string() + ": Not a directory";
    EXPECT_EQ(take_notes(), Notes{problem + "; retrying"});
    EXPECT_EQ(service->status().problem, (Problem{Problem::Kind::Other, problem}));

    write_file(settings_file(), "{ not json");
    service->handle(command::LookAgain{});
    ASSERT_TRUE(service->status().problem);
    EXPECT_TRUE(service->status().problem->text.starts_with(settings_file().string()))
        << service->status().problem->text;
}

// Pausing doesn't wait behind a request in flight: the processor holds the
// upload's request for 20 s, and the pause cuts it short.
TEST_F(ServiceLiveUpload, PausingCutsARequestTheProcessorHoldsShort) {
    server.fault(R"({"path": "/processor/*", "method": "POST", "delay_ms": 20000})");
    struct Heard {
        std::mutex mutex;
        std::condition_variable changed;
        Notes notes;
    };
    auto heard = std::make_shared<Heard>();
    ServiceConfig c = config();
    c.note_sink = [heard](const std::string& note) {
        std::lock_guard lock(heard->mutex);
        heard->notes.push_back(note);
        heard->changed.notify_all();
    };
    const auto hear = [&](const std::string& text) {
        std::unique_lock lock(heard->mutex);
        return heard->changed.wait_for(
            lock, 60s, [&] { return std::find(heard->notes.begin(), heard->notes.end(), text) != heard->notes.end(); });
    };
    auto handle = ServiceHandle::spawn(std::move(c), nullptr, nullptr);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(hear("uploading " + log.string()));
    // The held request is in flight once the fault has taken it.
    for (int i = 0; i < 6000 && server.faults_left() > 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server.faults_left(), 0);

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE((*handle)->send(command::SetUploading{false}));
    ASSERT_TRUE(hear("uploading turned off"));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::cout << "from Pause to the upload stopping, with its request held for 20 s: " << took.count() << " ms\n";
    RecordProperty("pause_to_stopped_ms", static_cast<int>(took.count()));
    EXPECT_LT(took, 10s);
    EXPECT_TRUE((*handle)->stop(20s));
    std::lock_guard lock(heard->mutex);
    every_note = heard->notes;
}

}  // namespace
}  // namespace corvane
