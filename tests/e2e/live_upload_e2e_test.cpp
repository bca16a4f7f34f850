// The main job end to end: corvane-devserver, corvane-replay writing the
// game's log and corvane-agent uploading it, all real processes on temp
// folders. Whatever happens to the log, the agent or the connection, the
// processor ends up holding the log byte for byte.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/support/game_folder.h"
#include "tests/support/gunzip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_stack.h"
#include "tests/upload/live_upload_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;

constexpr const char* game_start = "2026-12-14T20:15:00";
constexpr const char* first_log = "WoWCombatLog-121426_201500.txt";
constexpr const char* restarted_log = "WoWCombatLog-121426_201500.r2.txt";

class LiveUploadEndToEnd : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::UploadStack stack{{CORVANE_AGENT_PATH, CORVANE_DEVSERVER_PATH, CORVANE_REPLAY_PATH}, dir.path()};
    std::filesystem::path log = stack.logs() / first_log;

    std::uint64_t held_bytes(const std::string& name) {
        const auto file = stack.held(name);
        return file ? file->bytes : 0;
    }
    // Waits until the processor holds more of the log than it did.
    bool upload_moves_on(std::chrono::milliseconds limit = 20s) {
        const std::uint64_t before = held_bytes(first_log);
        return stack.wait_until([&] { return held_bytes(first_log) > before || !stack.replay_running(); }, limit);
    }
    bool noted(const std::string& text) { return stack.agent_log().find(text) != std::string::npos; }

    // The processor answers the agent's next piece only after a while, and
    // the agent is sending it: until then it doesn't look at the folder.
    void stall_the_next_piece() {
        stack.fault(R"({"path": "/processor/*", "method": "POST", "delay_ms": 8000})");
        stack.replay({"--log", log.string(), "--speed", "0", "lines", "200"});
        ASSERT_TRUE(stack.wait_until([&] { return stack.faults_left() == 0; }, 20s)) << stack.agent_log();
    }
    // The combat logs in the logs folder other than the first, oldest name first.
    std::vector<std::filesystem::path> later_logs() {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(stack.logs())) {
            const auto name = entry.path().filename().string();
            if (entry.is_regular_file() && name.starts_with("WoWCombatLog") && name != first_log) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// A player puts older logs into the Logs folder while the game writes its
// own, to upload them as older logs: copied with or without their times,
// moved in from a subfolder, unpacked from a .gz. None of them goes into the
// live session, the game's log goes up byte for byte, and every one of them
// can still go up as an older log.
TEST_F(LiveUploadEndToEnd, OlderLogsPutInTheFolderDuringAKeyStayOutOfTheLiveSession) {
    stack.start_agent();
    stack.start_replay({"--start", game_start, "--speed", "20", "key", "6000"});
    ASSERT_TRUE(stack.wait_until([&] { return held_bytes(first_log) > 100'000; }, 30s)) << stack.agent_log();

    const auto kept = dir / "kept";
    const auto played_long_ago = std::chrono::system_clock::now() - 200h;
    std::vector<std::string> older;
    const auto older_log = [&](const std::string& name, int first) {
        older.push_back(name);
        const auto path = kept / name;
        testing::write_file(path, testing::version_line + testing::damage_lines(400'000, first));
        testing::set_modified(path, played_long_ago);
        return path;
    };
    const auto copy_keeping_times = older_log("WoWCombatLog-120526_213000.txt", 0);
    std::filesystem::copy_file(copy_keeping_times, stack.logs() / copy_keeping_times.filename());
    testing::set_modified(stack.logs() / copy_keeping_times.filename(), played_long_ago);
    // A copy made without its times is written now; its name says when it was played.
    const auto plain_copy = older_log("WoWCombatLog-120126_180000.txt", 10000);
    std::filesystem::copy_file(plain_copy, stack.logs() / plain_copy.filename());
    const auto moved = older_log("WoWCombatLog-113026_200000.txt", 20000);
    std::filesystem::create_directories(stack.logs() / "Old");
    std::filesystem::rename(moved, stack.logs() / "Old" / moved.filename());
    std::filesystem::rename(stack.logs() / "Old" / moved.filename(), stack.logs() / moved.filename());
    const auto packed = older_log("WoWCombatLog-112926_190000.txt", 30000);
    testing::write_file(stack.logs() / packed.filename(),
                        testing::gunzip(testing::gzip_of(testing::read_file(packed))));

    ASSERT_TRUE(stack.wait_until([&] { return !stack.replay_running(); }, 90s));
    EXPECT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    for (const auto& name : older) {
        EXPECT_FALSE(stack.held(name)) << name;
        EXPECT_TRUE(noted(fmt::format("{} is older than the log the game is writing: not uploading it live",
                                      (stack.logs() / name).string())))
            << stack.agent_log();
    }

    auto list = std::make_unique<testing::ChildProcess>(
        CORVANE_AGENT_PATH, std::vector<std::string>{"backfill", "list", "--json"}, stack.agent_env());
    ASSERT_TRUE(stack.wait_until([&] { return !list->running(); }, 30s));
    ASSERT_EQ(list->wait(1s).value_or(-1), 0) << list->err();
    const auto listing = nlohmann::json::parse(list->out());
    for (const auto& name : older) {
        const auto entry = std::find_if(listing["logs"].begin(), listing["logs"].end(),
                                        [&](const nlohmann::json& log) { return log["name"] == name; });
        ASSERT_NE(entry, listing["logs"].end()) << name << list->out();
        EXPECT_TRUE((*entry)["can_go"].get<bool>()) << entry->dump();
    }
}

// A log that looks newer (copied in just now under a name without a date)
// is taken for the game's new log, until the game writes to its own again:
// then the agent goes back to it, and nothing the game wrote is left behind.
TEST_F(LiveUploadEndToEnd, TheGameWritingOnAfterASwitchTakesTheAgentBackToItsLog) {
    stack.start_agent();
    stack.replay({"--start", game_start, "--speed", "0", "lines", "2000"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    const auto copied = stack.logs() / "WoWCombatLog.txt";
    testing::write_file(copied, testing::version_line + testing::damage_lines(300'000, 0));
    ASSERT_TRUE(stack.wait_until([&] { return noted("uploading " + copied.string()); }, 20s)) << stack.agent_log();

    stack.replay({"--log", log.string(), "--speed", "0", "lines", "3000"});
    EXPECT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    EXPECT_TRUE(noted(copied.string() + " isn't the log the game is writing")) << stack.agent_log();
}

// A processor that says it holds more than it was sent is asked where it
// stands; nothing the game writes is counted as sent on its word.
TEST_F(LiveUploadEndToEnd, AnAnswerBeyondWhatWasSentCostsNoByte) {
    stack.start_agent();
    stack.replay({"--start", game_start, "--speed", "0", "lines", "2000"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    stack.fault(R"({"path": "/processor/*", "method": "POST", "status": 409,
                    "body": {"bytes": 5000000, "differs": false, "finished": false}})");
    stack.replay({"--log", log.string(), "--speed", "0", "lines", "1000", "new", "lines", "500"});
    EXPECT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    EXPECT_EQ(stack.faults_left(), 0);
    const auto newer = later_logs();
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_TRUE(stack.wait_for_copy(newer[0].filename().string(), newer[0])) << stack.agent_log();
    EXPECT_TRUE(noted("the processor says it holds 5000000 bytes, more than the ")) << stack.agent_log();
}

TEST_F(LiveUploadEndToEnd, AKeyGoesUpWhileItIsPlayed) {
    stack.start_agent();
    stack.replay({"--start", game_start, "--speed", "50", "key", "4000"});
    EXPECT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    EXPECT_TRUE(noted("uploading " + log.string())) << stack.agent_log();
}

TEST_F(LiveUploadEndToEnd, AnAgentKilledMidLogCarriesOnWhereTheProcessorStands) {
    stack.start_agent();
    stack.start_replay({"--start", game_start, "--speed", "20", "key", "6000"});
    ASSERT_TRUE(stack.wait_until([&] { return held_bytes(first_log) > 200'000; }, 30s)) << stack.agent_log();
    stack.end_agent(SIGKILL);
    // The game writes on while no agent runs.
    const auto size_then = std::filesystem::file_size(log);
    ASSERT_TRUE(stack.wait_until(
        [&] { return std::filesystem::file_size(log) > size_then + 50'000 || !stack.replay_running(); }, 20s));
    stack.start_agent();
    ASSERT_TRUE(stack.wait_until([&] { return !stack.replay_running(); }, 60s));
    EXPECT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    EXPECT_TRUE(noted("uploading " + log.string() + ", resuming at byte ")) << stack.agent_log();
}

TEST_F(LiveUploadEndToEnd, ARenamedMovedArchivedAndRestartedLogGoesUpWhole) {
    stack.start_agent();
    stack.replay({"--start", game_start, "--speed", "0", "lines", "2000"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();

    // Renamed in the folder: it goes on under the name it went up as.
    const std::string renamed = "WoWCombatLog-121426_201500 (1).txt";
    stack.replay({"--log", log.string(), "--speed", "0", "rename", renamed, "lines", "500"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, stack.logs() / renamed)) << stack.agent_log();
    EXPECT_TRUE(
        noted(fmt::format("{} was renamed to {}: still uploading it", log.string(), (stack.logs() / renamed).string())))
        << stack.agent_log();

    // Moved into another program's folder, then into a backup folder as "Archive-": found after the grace.
    const auto moved = stack.logs() / "RaiderIO" / renamed;
    stack.replay({"--log", (stack.logs() / renamed).string(), "--speed", "0", "move", "RaiderIO", "lines", "500"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, moved, 40s)) << stack.agent_log();
    const auto archived = stack.logs() / "Backup" / ("Archive-" + renamed);
    stack.replay({"--log", moved.string(), "--speed", "0", "archive", "Backup", "lines", "300"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, archived, 40s)) << stack.agent_log();
    EXPECT_TRUE(noted("by another program (such as Raider.IO's client): still uploading it from there"))
        << stack.agent_log();

    // The game starts it over: it goes up again, whole, under the ".r2" form of the name it went up as.
    const std::string before = read_file(archived);
    stack.replay({"--log", archived.string(), "--speed", "0", "truncate", "lines", "300"});
    const std::string again = restarted_log;
    ASSERT_TRUE(stack.wait_until([&] { return stack.held(again).has_value(); }, 20s)) << stack.agent_log();
    ASSERT_TRUE(stack.wait_for_copy(again, archived)) << stack.agent_log();
    const auto first_copy = stack.held(first_log);
    ASSERT_TRUE(first_copy);
    EXPECT_EQ(stack.download(*first_copy), before);
    EXPECT_TRUE(noted(fmt::format("{} restarted: uploading it again as {}", archived.string(), again)))
        << stack.agent_log();
}

TEST_F(LiveUploadEndToEnd, FaultsCostTimeButNoByte) {
    stack.start_agent();
    stack.start_replay({"--start", game_start, "--speed", "10", "key", "8000"});
    ASSERT_TRUE(stack.wait_until([&] { return held_bytes(first_log) > 100'000; }, 30s)) << stack.agent_log();
    const auto after_fault = [&](const std::string& fault) {
        stack.fault(fault);
        return stack.wait_until([&] { return stack.faults_left() == 0; }, 30s) && upload_moves_on();
    };
    // The processor is busy for a while, then connections drop (libcurl tries a
    // kept connection once more on a fresh one: two drops make one failure).
    ASSERT_TRUE(after_fault(R"({"path": "/processor/*", "method": "POST", "count": 3, "status": 503,
                                "body": {"error": "busy"}})"))
        << stack.agent_log();
    ASSERT_TRUE(after_fault(R"({"path": "/processor/*", "method": "POST", "count": 2, "drop": true})"))
        << stack.agent_log();
    // The pass is refused once: renewed, and the piece sent again.
    ASSERT_TRUE(after_fault(R"({"path": "/processor/*", "method": "POST", "status": 401,
                                "body": {"pass": "the upload pass has run out"}})"))
        << stack.agent_log();
    // The processor says it holds less than it does: the agent goes back and sends it again.
    ASSERT_TRUE(after_fault(fmt::format(R"({{"path": "/processor/*", "method": "POST", "status": 409,
                                           "body": {{"bytes": {}, "differs": false, "finished": false}}}})",
                                        held_bytes(first_log) / 2)))
        << stack.agent_log();
    // And then that it holds other bytes: the log goes up again, whole, under the next name.
    stack.fault(R"({"path": "/processor/*", "method": "POST", "status": 409,
                    "body": {"bytes": 0, "differs": true, "finished": false}})");
    ASSERT_TRUE(stack.wait_until([&] { return !stack.replay_running(); }, 90s));
    EXPECT_EQ(stack.faults_left(), 0);
    EXPECT_TRUE(stack.wait_for_copy(restarted_log, log)) << stack.agent_log();
    // What went up under the first name is the log's beginning.
    const auto first_copy = stack.held(first_log);
    ASSERT_TRUE(first_copy);
    EXPECT_TRUE(read_file(log).starts_with(stack.download(*first_copy)));

    EXPECT_TRUE(noted("busy; retrying")) << stack.agent_log();
    EXPECT_TRUE(noted("recovered")) << stack.agent_log();
    EXPECT_TRUE(noted(fmt::format("the processor has a different {}: uploading {} again as {}", first_log, log.string(),
                                  restarted_log)))
        << stack.agent_log();
}

TEST_F(LiveUploadEndToEnd, ALogLeftForTwoHoursGoesUpFromWhereItWasBehindItsFirstLine) {
    stack.replay({"--start", game_start, "--speed", "0", "lines", "1000"});
    const std::string written = read_file(log);
    // The agent starts two hours after the game last wrote (as far as its clock tells).
    stack.start_agent({{"LD_PRELOAD", CORVANE_FAKETIME_LIBRARY},
                       {"FAKETIME", "+2h"},
                       {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                       {"NO_FAKE_STAT", "1"}});
    // Signed in, the live upload has started and looked at the log once: from here on, what the
    // game writes is what it follows.
    ASSERT_TRUE(
        stack.wait_until([&] { return stack.agent().out().find("state: signed in") != std::string::npos; }, 10s))
        << stack.agent_log();
    // Nothing goes up, and no session opens, while the game doesn't write.
    EXPECT_TRUE(stack.held().empty());

    stack.replay({"--carry-on", "--speed", "0", "lines", "300"});
    const std::string header = written.substr(0, written.find('\n') + 1);
    const std::string name = fmt::format("WoWCombatLog-121426_201500.f{}-{}.txt", written.size(), header.size());
    const std::string expected = header + read_file(log).substr(written.size());
    ASSERT_TRUE(stack.wait_until([&] { return held_bytes(name) == expected.size(); }, 30s)) << stack.agent_log();
    EXPECT_EQ(stack.download(*stack.held(name)), expected);
    EXPECT_TRUE(noted(fmt::format("uploading {} from byte {}, where it was when uploading started (as {})",
                                  log.string(), written.size(), name)))
        << stack.agent_log();
}

TEST_F(LiveUploadEndToEnd, ALogMovedAwayWhileTheUploadIsBehindGoesUpToItsEndBeforeTheNextOne) {
    stack.start_agent();
    stack.replay({"--start", game_start, "--speed", "0", "lines", "2000"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    stall_the_next_piece();
    // Meanwhile the game writes on, starts a new log, and another program moves the old one away.
    stack.replay({"--log", log.string(), "--speed", "0", "lines", "3000", "new", "lines", "500"});
    stack.replay({"--log", log.string(), "--speed", "0", "move", "RaiderIO"});
    const auto moved = stack.logs() / "RaiderIO" / first_log;
    EXPECT_TRUE(stack.wait_for_copy(first_log, moved, 60s)) << stack.agent_log();
    const auto newer = later_logs();
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_TRUE(stack.wait_for_copy(newer[0].filename().string(), newer[0])) << stack.agent_log();
}

TEST_F(LiveUploadEndToEnd, EveryLogTheGameWritesWhileTheUploadIsStalledGoesUpInOrder) {
    stack.start_agent();
    stack.replay({"--start", game_start, "--speed", "0", "lines", "2000"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    stall_the_next_piece();
    // A whole short log starts and ends while the agent waits, and another one begins.
    stack.replay({"--log", log.string(), "--speed", "0", "lines", "500", "new", "boss", "800", "new", "lines", "300"});
    const auto later = later_logs();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_TRUE(stack.wait_for_copy(first_log, log, 60s)) << stack.agent_log();
    for (const auto& path : later) {
        EXPECT_TRUE(stack.wait_for_copy(path.filename().string(), path)) << stack.agent_log();
    }
    const std::string notes = stack.agent_log();
    EXPECT_LT(notes.find("uploading " + later[0].string() + "\n"), notes.find("uploading " + later[1].string() + "\n"))
        << notes;
}

TEST_F(LiveUploadEndToEnd, ANewLogUnderANameThatWentUpGoesUpBesideTheOldCopy) {
    const auto plain = stack.logs() / "WoWCombatLog.txt";
    stack.replay({"--start", game_start, "--speed", "0", "lines", "2000", "rename", "WoWCombatLog.txt"});
    stack.start_agent();
    ASSERT_TRUE(stack.wait_for_copy("WoWCombatLog.txt", plain)) << stack.agent_log();
    const std::string old = read_file(plain);
    stack.end_agent(SIGKILL);

    // While no agent runs, the game replaces it with a new, longer log of the same name.
    stack.replay({"--log", plain.string(), "--speed", "0", "delete"});
    stack.replay({"--start", "2026-12-14T22:00:00", "--speed", "0", "lines", "3000", "rename", "WoWCombatLog.txt"});
    ASSERT_GT(std::filesystem::file_size(plain), old.size());
    stack.start_agent();
    EXPECT_TRUE(stack.wait_for_copy("WoWCombatLog.r2.txt", plain)) << stack.agent_log();
    const auto old_copy = stack.held("WoWCombatLog.txt");
    ASSERT_TRUE(old_copy);
    EXPECT_EQ(stack.download(*old_copy), old);
}

TEST_F(LiveUploadEndToEnd, ALogStartedOverAndWrittenPastWhereItWasBetweenTwoLooksGoesUpAgainWhole) {
    stack.start_agent();
    stack.replay({"--start", game_start, "--speed", "0", "lines", "2000"});
    ASSERT_TRUE(stack.wait_for_copy(first_log, log)) << stack.agent_log();
    stall_the_next_piece();
    const std::string before = read_file(log);
    // Same file, same birth time, and longer than before by the agent's next look.
    stack.replay({"--log", log.string(), "--speed", "0", "truncate", "lines", "4000"});
    ASSERT_GE(std::filesystem::file_size(log), before.size());
    EXPECT_TRUE(stack.wait_for_copy(restarted_log, log, 60s)) << stack.agent_log();
    const auto first_copy = stack.held(first_log);
    ASSERT_TRUE(first_copy);
    EXPECT_EQ(stack.download(*first_copy), before);
}

}  // namespace
}  // namespace corvane
