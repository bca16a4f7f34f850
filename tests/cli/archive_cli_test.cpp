// corvane-agent archive: the switch in settings.json, and what the archive
// holds and would move, as a player runs it.
#include <gtest/gtest.h>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/upload/names_file.h"
#include "platform/file_facts.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

class ArchiveCli : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::map<std::string, std::string> env{{"CORVANE_CONFIG_DIR", dir.path().string()},
                                           {"HOME", dir.path().string()},
                                           {"PATH", "/usr/bin:/bin"}};
    std::filesystem::path logs = dir / "World of Warcraft" / "_retail_" / "Logs";

    testing::RunResult agent(const std::vector<std::string>& arguments) {
        return testing::run_program(CORVANE_AGENT_PATH, arguments, env);
    }
    std::filesystem::path settings_file() const { return dir.path() / "agent" / "settings.json"; }
    std::filesystem::path add_log(const std::string& name, Duration age) {
        const auto path = logs / name;
        testing::write_new_log(path, "12/1 10:00:00.000  COMBAT_LOG_VERSION,22\n");
        const auto when =
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::system_clock::now() - age);
        std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
        return path;
    }
};

TEST_F(ArchiveCli, TheSwitchGoesIntoTheSettings) {
    write_file(settings_file(), R"({"upload_paused": true})");
    auto on = agent({"archive", "on", "90"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_TRUE(on.out.starts_with("archiving old logs turned on: ")) << on.out;
    EXPECT_EQ(read_file(settings_file()), "{\n  \"upload_paused\": true,\n  \"archive_after_minutes\": 90\n}\n");

    auto off = agent({"archive", "off"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.out, "archiving old logs turned off\n");
    EXPECT_EQ(read_file(settings_file()), "{\n  \"upload_paused\": true\n}\n");

    for (std::vector<std::string> wrong : {std::vector<std::string>{"archive", "on"}, {"archive", "on", "-5"},
                                           {"archive", "on", "soon"}, {"archive", "sideways"}}) {
        EXPECT_EQ(agent(wrong).status, 2) << wrong.back();
    }
    EXPECT_EQ(read_file(settings_file()), "{\n  \"upload_paused\": true\n}\n");

    write_file(settings_file(), "{not json");
    auto unreadable = agent({"archive", "on", "90"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(read_file(settings_file()), "{not json") << "settings it can't read are left alone";
}

TEST_F(ArchiveCli, StatusShowsTheArchiveAndTheLogsThatWouldMove) {
    std::filesystem::create_directories(logs);
    ASSERT_EQ(agent({"folder", logs.string()}).status, 0);
    ASSERT_EQ(agent({"archive", "on", "60"}).status, 0);
    const auto old = add_log("WoWCombatLog-120126_100000.txt", 3h);
    add_log("WoWCombatLog-120226_100000.txt", 2h);
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    auto facts = platform::file_facts(old);
    ASSERT_TRUE(facts && facts->created);
    ASSERT_TRUE(write_names_file(dir / "agent" / "uploads.json",
                                 {{{"s1", key_text(log_key(facts->identity, *facts->created)), "x", std::filesystem::file_size(old)}}}));
    write_file(logs / "Corvane archive" / "WoWCombatLog-110126_100000.txt.gz", std::string(3000, 'z'));

    auto status = agent({"archive", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "archiving: on (logs the game hasn't written to for 60 minutes)\n"
                          "logs folder: " + logs.string() + " (saved)\n"
                          "archive folder: " + (logs / "Corvane archive").string() + ": 1 archive, 3 KB\n"
                          "ready to move: 1\n"
                          "  WoWCombatLog-120126_100000.txt (1 KB)\n");

    add_log("WoWCombatLog-120326_100000.txt", 2min);
    status = agent({"archive", "status"});
    EXPECT_NE(status.out.find("a combat log was written in the last 10 minutes: no log moves while you play\n"),
              std::string::npos)
        << status.out;
}

}  // namespace
}  // namespace corvane
