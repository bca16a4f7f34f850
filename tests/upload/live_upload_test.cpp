// The live upload against the devserver's processor: which log goes up, under
// which name and from where, resuming after a restart, and what uploads.json
// remembers. The processor's copy is compared with the log byte for byte.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "agent/logs/log_key.h"
#include "tests/support/this_system.h"
#include "tests/upload/live_upload_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::append;
using testing::damage_lines;
using testing::version_line;
namespace fs = std::filesystem;

std::uint64_t key_of(const fs::path& path) {
    auto facts = platform::file_facts(path);
    return log_key(facts->identity, *facts->created);
}

class LiveUploadTest : public testing::LiveUploadFixture {};

TEST_F(LiveUploadTest, ALogWrittenLatelyGoesUpWholeInPieces) {
    const std::string content = version_line + damage_lines(20 * 1048576);
    testing::write_file(log, content);
    written_ago(10s);
    auto upload = start_upload();
    EXPECT_EQ(run(*upload), std::vector<StepOutcome>{upload_outcome::Idle{}});
    EXPECT_EQ(take_notes(), std::vector<std::string>{"uploading " + log.string()});
    const std::string session = live_session();
    EXPECT_TRUE(held(session, log.filename().string()) == content);
    ASSERT_NE(upload->current(), nullptr);
    EXPECT_EQ(upload->current()->acknowledged, content.size());
    EXPECT_FALSE(upload->events_queued());

    // What went up whole is in uploads.json once the upload stops.
    stop(*upload);
    if (!testing::under_wine()) {
        const auto names = read_names_file(config / "uploads.json").value();
        ASSERT_EQ(names.uploads.size(), 1u);
        EXPECT_EQ(names.uploads[0], (Named{session, key_text(key_of(log)), log.filename().string(), content.size()}));
    }

    // The game writes on: only the new bytes go up.
    const std::string more = damage_lines(5000, 1000000);
    append(log, more);
    run(*upload);
    EXPECT_TRUE(held(session, log.filename().string()) == content + more);
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
}

TEST_F(LiveUploadTest, AStartResumesWhereTheProcessorStands) {
    const std::string content = version_line + damage_lines(5 * 1048576);
    testing::write_file(log, content);
    written_ago(5s);
    const std::string session = live_session();
    const std::string name = log.filename().string();
    ASSERT_EQ(put_piece(session, name, 0, std::string_view(content).substr(0, 3145728)), 200);

    auto upload = start_upload();
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));
    EXPECT_EQ(take_notes(), std::vector<std::string>{"uploading " + log.string() + ", resuming at byte 3145728"});
    // The log's first line goes again at offset 0, to show that the copy is this log's.
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));
    EXPECT_EQ(upload->current()->acknowledged, 3145728u);
    // The first piece starts at 3 MiB: the processor holds it right after.
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));
    EXPECT_EQ(upload->current()->acknowledged, 3145728u + 1048576u);
    run(*upload);
    EXPECT_TRUE(held(session, name) == content);
    EXPECT_TRUE(take_notes().empty());
}

TEST_F(LiveUploadTest, ALogQuietForTwoHoursGoesUpFromItsEndBehindItsVersionLine) {
    const std::string before = version_line + damage_lines(300000);
    testing::write_file(log, before);
    written_ago(2h);
    auto upload = start_upload();
    EXPECT_EQ(run(*upload), std::vector<StepOutcome>{upload_outcome::Idle{}});
    // Nothing asked of the servers: no session was opened.
    EXPECT_FALSE(client.open_live_session(token)->resumed);
    EXPECT_TRUE(take_notes().empty());
    EXPECT_EQ(upload->current(), nullptr);

    const std::string after = damage_lines(2000, 500000);
    append(log, after);
    const std::string name = fmt::format("WoWCombatLog-121426_201500.f{}-{}.txt", before.size(), version_line.size());
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));
    EXPECT_EQ(take_notes(), std::vector<std::string>{
                                fmt::format("uploading {} from byte {}, where it was when uploading started (as {})",
                                            log.string(), before.size(), name)});
    // The version line goes first, alone, then the new bytes behind it.
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));
    EXPECT_EQ(upload->current()->acknowledged, version_line.size());
    run(*upload);
    const std::string session = live_session();
    EXPECT_TRUE(held(session, name) == version_line + after);

    // After a restart the processor's ".f" copy is found and carried on.
    stop(*upload);
    upload.reset();
    const std::string later = damage_lines(3000, 600000);
    append(log, later);
    written_ago(1s);
    auto again = start_upload();
    run(*again);
    EXPECT_EQ(take_notes(),
              std::vector<std::string>{fmt::format("uploading {} (followed from byte {}), resuming at byte {}",
                                                   log.string(), before.size(), before.size() + after.size())});
    EXPECT_TRUE(held(session, name) == version_line + after + later);
}

TEST_F(LiveUploadTest, AResumedFollowedUploadReadsItsFirstLineBackFromTheLog) {
    const std::string before = version_line + damage_lines(100000);
    const std::string after = damage_lines(1000, 500000);
    testing::write_file(log, before + after);
    written_ago(5s);
    const std::string session = live_session();
    const std::string name = fmt::format("WoWCombatLog-121426_201500.f{}-{}.txt", before.size(), version_line.size());
    // An earlier run sent half of the line and stopped.
    ASSERT_EQ(put_piece(session, name, 0, std::string_view(version_line).substr(0, 40)), 200);

    auto upload = start_upload();
    run(*upload);
    EXPECT_EQ(take_notes(),
              std::vector<std::string>{fmt::format("uploading {} (followed from byte {}), resuming at byte {}",
                                                   log.string(), before.size(), before.size())});
    EXPECT_TRUE(held(session, name) == version_line + after);
}

TEST_F(LiveUploadTest, AQuietLogsHeldAnnouncementGivesWayToANewLog) {
    testing::write_file(log, version_line + damage_lines(100000));
    written_ago(2h);
    auto upload = start_upload();
    run(*upload);
    const auto next = logs / "WoWCombatLog-121426_223000.txt";
    const std::string content = version_line + damage_lines(3000);
    testing::write_file(next, content);
    run(*upload);
    EXPECT_EQ(take_notes(), std::vector<std::string>{"uploading " + next.string()});
    const std::string session = live_session();
    EXPECT_TRUE(held(session, next.filename().string()) == content);
    // Nothing went up of the quiet log.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(held_path(session, ""))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{next.filename().string()});
}

TEST_F(LiveUploadTest, AFollowedUploadWhoseFirstLineIsLostIsSkipped) {
    const std::string before = version_line + damage_lines(100000);
    // The log's version line is longer now than the one the name was made for.
    testing::write_file(log, before + damage_lines(1000, 500000));
    written_ago(5s);
    const std::string session = live_session();
    const std::string name = fmt::format("WoWCombatLog-121426_201500.f{}-{}.txt", before.size(), 50);
    ASSERT_EQ(put_piece(session, name, 0, "half a line"), 200);
    auto upload = start_upload();
    run(*upload);
    const auto notes = take_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "the processor's " + name +
                            " is missing its first line, which this agent no longer has: skipping the rest of it");
    EXPECT_EQ(held(session, name), "half a line");
}

TEST_F(LiveUploadTest, ALogWithoutAVersionLineIsNotFollowedFromItsEnd) {
    testing::write_file(log, damage_lines(100000));
    written_ago(2h);
    auto upload = start_upload();
    run(*upload);
    EXPECT_EQ(take_notes(),
              std::vector<std::string>{log.string() + " has no COMBAT_LOG_VERSION line to follow it from: waiting for "
                                                      "a new log"});
    append(log, damage_lines(1000, 500000));
    run(*upload);
    EXPECT_FALSE(client.open_live_session(token)->resumed);

    // A new log goes up whole.
    const auto next = logs / "WoWCombatLog-121426_220000.txt";
    const std::string content = version_line + damage_lines(4000);
    testing::write_file(next, content);
    run(*upload);
    EXPECT_EQ(take_notes(), std::vector<std::string>{"uploading " + next.string()});
    EXPECT_TRUE(held(live_session(), next.filename().string()) == content);
}

TEST_F(LiveUploadTest, ALogRenamedSinceItWentUpCarriesOnUnderItsOldName) {
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    const std::string content = version_line + damage_lines(200000);
    testing::write_file(log, content);
    written_ago(5s);
    auto upload = start_upload();
    run(*upload);
    stop(*upload);
    upload.reset();
    take_notes();

    const auto renamed = logs / "WoWCombatLog-renamed.txt";
    fs::rename(log, renamed);
    const std::string more = damage_lines(3000, 700000);
    append(renamed, more);
    written_ago(1s);
    auto again = start_upload();
    run(*again);
    EXPECT_EQ(take_notes(), (std::vector<std::string>{
                                renamed.string() + " went up before as " + log.filename().string() +
                                    " (it was renamed since): carrying on as that",
                                fmt::format("uploading {}, resuming at byte {}", renamed.string(), content.size())}));
    const std::string session = live_session();
    EXPECT_TRUE(held(session, log.filename().string()) == content + more);
    EXPECT_EQ(held(session, renamed.filename().string()), "(nothing)");
}

TEST_F(LiveUploadTest, TheGameStartingTheLogOverSendsItAgainUnderAnRName) {
    const std::string first = version_line + damage_lines(100000);
    testing::write_file(log, first);
    written_ago(5s);
    auto upload = start_upload();
    run(*upload);
    take_notes();
    const std::string session = live_session();

    const std::string second = version_line + damage_lines(50000, 800000);
    testing::write_file(log, second);
    run(*upload);
    const std::string name = "WoWCombatLog-121426_201500.r2.txt";
    EXPECT_EQ(take_notes(), std::vector<std::string>{log.string() + " restarted: uploading it again as " + name});
    EXPECT_TRUE(held(session, name) == second);
    EXPECT_TRUE(held(session, log.filename().string()) == first);
    // Nothing holds the old copy as this file's whole log any more.
    stop(*upload);
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    const auto names = read_names_file(config / "uploads.json").value().uploads;
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].stored, std::nullopt);
    EXPECT_EQ(names[1], (Named{session, key_text(key_of(log)), name, second.size()}));
}

TEST_F(LiveUploadTest, UploadsJsonKeepsTheNewest256Entries) {
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    NamesFile full;
    for (int i = 0; i < 256; ++i) {
        full.uploads.push_back({"old-session", fmt::format("{:016x}", i), fmt::format("log{}.txt", i), 10});
    }
    ASSERT_TRUE(write_names_file(config / "uploads.json", full));
    testing::write_file(log, version_line + damage_lines(1000));
    written_ago(5s);
    auto upload = start_upload();
    run(*upload);
    // The new entry is written at once.
    const auto names = read_names_file(config / "uploads.json").value().uploads;
    ASSERT_EQ(names.size(), 256u);
    EXPECT_EQ(names.front().name, "log1.txt");
    EXPECT_EQ(names.back().name, log.filename().string());
}

TEST_F(LiveUploadTest, ALogTheProcessorHasFinishedIsNotSentAgain) {
    const std::string content = version_line + damage_lines(10000);
    testing::write_file(log, content);
    written_ago(5s);
    const std::string session = live_session();
    const std::string name = log.filename().string();
    server.fault(fmt::format(
        R"({{"path": "/processor/v1/sessions/{}", "method": "GET", "status": 200,
             "body": {{"files": [{{"name": "{}", "bytes": 5, "finished": true}}]}}}})",
        session, name));
    auto upload = start_upload();
    run(*upload);
    EXPECT_EQ(take_notes(),
              std::vector<std::string>{log.string() + " is already uploaded, and finished: waiting for a new log"});
    EXPECT_EQ(held(session, name), "(nothing)");
    EXPECT_FALSE(upload->events_queued());
}

// A new log under a name that already went up in the session is never added
// to the old log's copy: it goes up whole beside it, under an ".r" name.
struct ReplacedLog {
    const char* name;
    bool agent_runs;         // else it is stopped while the game replaces the log
    bool forget_names_file;  // uploads.json is lost meanwhile: only the copy's first line tells
};

class ANewLogUnderANameThatWentUp : public testing::LiveUploadFixture,
                                    public ::testing::WithParamInterface<ReplacedLog> {};

TEST_P(ANewLogUnderANameThatWentUp, GoesUpWholeUnderAFreshName) {
    const auto plain = logs / "WoWCombatLog.txt";
    const std::string first = version_line + damage_lines(100000);
    const std::string second =
        "12/14/2026 22:40:00.000-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n" +
        damage_lines(150000, 900000);
    testing::write_file(plain, first);
    written_ago(5s);
    auto upload = start_upload();
    run(*upload);
    const std::string session = live_session();
    ASSERT_TRUE(held(session, "WoWCombatLog.txt") == first);

    fs::remove(plain);
    if (GetParam().agent_runs) {
        // The follower gives the log up after the grace.
        clock->advance(1s);
        run(*upload);
        clock->advance(10s);
        run(*upload);
    } else {
        stop(*upload);
        upload.reset();
    }
    if (GetParam().forget_names_file) fs::remove(config / "uploads.json");
    testing::write_file(plain, second);
    written_ago(5s);
    if (!upload) upload = start_upload();
    run(*upload);
    stop(*upload);
    EXPECT_TRUE(held(session, "WoWCombatLog.txt") == first);
    EXPECT_TRUE(held(session, "WoWCombatLog.r2.txt") == second);
    // uploads.json holds the new log as stored whole under its own name only.
    const auto names = read_names_file(config / "uploads.json");
    ASSERT_TRUE(names);
    for (const auto& entry : names->uploads) {
        if (entry.stored == second.size()) {
            EXPECT_EQ(entry.name, "WoWCombatLog.r2.txt");
        }
        if (entry.name == "WoWCombatLog.txt") {
            EXPECT_NE(entry.stored, second.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ANewLogUnderANameThatWentUp,
                         ::testing::Values(ReplacedLog{"AgentStopped", false, false},
                                           ReplacedLog{"AgentStoppedAndUploadsJsonLost", false, true},
                                           ReplacedLog{"AgentRunningOldLogGoneFirst", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A quiet log whose last line the game never finished (it crashed mid-line)
// opens no session: only what the game writes after the agent starts does.
TEST_F(LiveUploadTest, AQuietLogsUnfinishedLastLineOpensNoSession) {
    const std::string before = version_line + damage_lines(300000);
    const std::string part = "12/14/2026 20:19:00.000-5  SPELL_DAM";
    testing::write_file(log, before + part);
    written_ago(2h);
    auto upload = start_upload();
    EXPECT_EQ(run(*upload), std::vector<StepOutcome>{upload_outcome::Idle{}});
    clock->advance(500ms);
    EXPECT_EQ(run(*upload), std::vector<StepOutcome>{upload_outcome::Idle{}});
    EXPECT_FALSE(client.open_live_session(token)->resumed);
    EXPECT_TRUE(take_notes().empty());

    // The game writes again: the unfinished line goes up with what follows it.
    const std::string after = "AGE,Player-1305-0A1B2C3D\n" + damage_lines(2000, 500000);
    append(log, after);
    run(*upload);
    const std::string name = fmt::format("WoWCombatLog-121426_201500.f{}-{}.txt", before.size(), version_line.size());
    EXPECT_TRUE(held(live_session(), name) == version_line + part + after);
}

// An agent started in the middle of a long key: the tracker sees the whole
// log up to where the upload resumes, so the key that began far back is known.
TEST_F(LiveUploadTest, TheActivityTrackerSeesTheLogUpToWhereTheUploadResumes) {
    const std::string opening = version_line + "12/14/2026 20:15:01.000-5  ZONE_CHANGE,2552,\"Khaz Algar\",0\n";
    const std::string key_start =
        "12/14/2026 20:40:00.000-5  CHALLENGE_MODE_START,\"Cinderbrew Meadery\",2661,506,10,[9,10,147]\n";
    const std::string content = opening + damage_lines(9 * 1048576) + key_start + damage_lines(3 * 1048576, 2000000);
    testing::write_file(log, content);
    written_ago(5s);
    const std::string session = live_session();
    const std::size_t resume = 11 * 1048576;
    ASSERT_EQ(put_piece(session, log.filename().string(), 0, std::string_view(content).substr(0, resume)), 200);

    auto upload = start_upload();
    // From the first report on, the key is known or activity is assumed.
    for (int i = 0; i < 200; ++i) {
        const auto outcome = step(*upload);
        const ActivityFacts facts = activity->report(clock->now());
        EXPECT_TRUE(facts.in_key || facts.activity_assumed) << "step " << i;
        if (!std::holds_alternative<upload_outcome::Again>(outcome)) break;
    }
    EXPECT_EQ(activity->report(clock->now()), (ActivityFacts{true, false, false}));
    EXPECT_TRUE(held(session, log.filename().string()) == content);
}

}  // namespace
}  // namespace corvane
