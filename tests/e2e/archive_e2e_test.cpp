// The archive end to end: corvane-devserver, corvane-replay writing the
// game's logs and corvane-agent uploading them live and, once they are old,
// moving them into "Corvane archive". Only a log that went up whole moves;
// its gzip copy is the log byte for byte; a newer log and a log that never
// went up stay where they are.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/child_process.h"
#include "tests/support/gunzip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_stack.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;

void age_by(const std::filesystem::path& path, Duration age) {
    const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::system_clock::now() - age);
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

TEST(ArchiveEndToEnd, ALogThatWentUpLiveMovesIntoTheArchiveAndNothingElseDoes) {
    testing::TempDir dir;
    testing::UploadStack stack{{CORVANE_AGENT_PATH, CORVANE_DEVSERVER_PATH, CORVANE_REPLAY_PATH}, dir.path()};
    // A log from before Corvane: it never goes up, so it never moves.
    const auto never_sent = stack.logs() / "WoWCombatLog-120126_100000.txt";
    testing::write_file(never_sent, "12/1 10:00:00.000  COMBAT_LOG_VERSION,22\n");
    age_by(never_sent, 5h);

    stack.start_agent();
    const auto first = stack.logs() / "WoWCombatLog-121426_201500.txt";
    const auto second = stack.logs() / "WoWCombatLog-121426_221500.txt";
    stack.replay({"--start", "2026-12-14T20:15:00", "--speed", "0", "key", "3000"});
    ASSERT_TRUE(stack.wait_for_copy(first.filename().string(), first)) << stack.agent_log();
    stack.replay({"--start", "2026-12-14T22:15:00", "--speed", "0", "lines", "500"});
    ASSERT_TRUE(stack.wait_for_copy(second.filename().string(), second)) << stack.agent_log();
    stack.end_agent(SIGINT);

    // Hours later; the second log stays the newest.
    age_by(first, 3h);
    age_by(second, 2h);
    const std::string first_bytes = read_file(first);
    const std::string second_bytes = read_file(second);
    const auto switched = testing::run_program(CORVANE_AGENT_PATH, {"archive", "on", "60"}, stack.agent_env());
    ASSERT_EQ(switched.status, 0) << switched.err;
    const auto ready = testing::run_program(CORVANE_AGENT_PATH, {"archive", "status"}, stack.agent_env());
    EXPECT_NE(ready.out.find("ready to move: 1\n  " + first.filename().string()), std::string::npos) << ready.out;

    stack.start_agent();
    const auto archive = stack.logs() / "Corvane archive" / (first.filename().string() + ".gz");
    ASSERT_TRUE(stack.wait_until([&] { return stack.agent_log().find("archived " + first.string()) != std::string::npos; },
                                 60s))
        << stack.agent_log();
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(testing::gunzip(read_file(archive)), first_bytes);
    EXPECT_EQ(read_file(second), second_bytes);
    EXPECT_EQ(read_file(never_sent), "12/1 10:00:00.000  COMBAT_LOG_VERSION,22\n");
    stack.end_agent(SIGINT);
    EXPECT_NE(stack.agent_log().find(fmt::format("archived {} into {} (", first.string(), archive.string())),
              std::string::npos);

    const auto done = testing::run_program(CORVANE_AGENT_PATH, {"archive", "status"}, stack.agent_env());
    EXPECT_NE(done.out.find("1 archive, "), std::string::npos) << done.out;
    EXPECT_NE(done.out.find("ready to move: none"), std::string::npos) << done.out;
}

}  // namespace
}  // namespace corvane
