// The activity facts while no live upload runs: the service's own follower on
// a real logs folder, with the service's manual clock.
#include <gtest/gtest.h>

#include <fstream>

#include "agent/logs/log_listing.h"
#include "tests/service/service_fixture.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::write_file;
namespace fs = std::filesystem;

const std::string header = "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n";
const std::string keystone = "12/14/2026 20:16:00.000-5  ZONE_CHANGE,2661,\"Cinderbrew Meadery\",8\n";
const std::string boss_start = "12/14/2026 20:17:00.000-5  ENCOUNTER_START,2900,\"Brewmaster Aldryr\",8,5,2661\n";
const std::string boss_end = "12/14/2026 20:20:15.486-5  ENCOUNTER_END,2900,\"Brewmaster Aldryr\",8,5,1,195486\n";

void append(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

ActivityReport facts(bool in_key, bool in_boss, bool assumed) { return {in_key, in_boss, assumed, true}; }

class ServiceActivity : public testing::ServiceFixture {
protected:
    const fs::path logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    const fs::path log = logs / "WoWCombatLog-121426_201500.txt";

    ServiceActivity() {
        write_file(log, header);
        search_result = GameFound{testing::found_install(dir / "World of Warcraft"), {}};
    }
    // The service's wall clock a while after the log was last written.
    void log_written_ago(Duration age) { clock->set_wall(*newest_stamp(logs) + age); }
};

TEST_F(ServiceActivity, TheFollowerReadsKeysAndBossFightsFromTheLogsEnd) {
    log_written_ago(1h);
    Service service(config());
    service.start();
    // Nothing reads the log yet.
    EXPECT_EQ(service.status().activity, std::nullopt);
    service.step();
    EXPECT_EQ(service.status().activity, facts(false, false, false));

    append(log, keystone + boss_start);
    EXPECT_EQ(service.step(), 500ms);
    EXPECT_EQ(service.status().activity, facts(false, false, false));
    clock->advance(500ms);
    service.step();
    EXPECT_EQ(service.status().activity, facts(true, true, false));

    append(log, boss_end);
    clock->advance(500ms);
    service.step();
    EXPECT_EQ(service.status().activity, facts(true, false, false));
    // Ten minutes without a line: no longer counted as in a key.
    clock->advance(599s);
    service.step();
    EXPECT_EQ(service.status().activity, facts(true, false, false));
    clock->advance(1s);
    service.step();
    EXPECT_EQ(service.status().activity, facts(false, false, false));
}

TEST_F(ServiceActivity, ALogWrittenLatelyMakesTheServiceAssumeActivityAtStart) {
    log_written_ago(100s);
    Service service(config());
    service.start();
    service.step();
    EXPECT_EQ(service.status().activity, facts(false, false, true));
    clock->advance(499s);
    service.step();
    EXPECT_EQ(service.status().activity, facts(false, false, true));
    clock->advance(1s);
    service.step();
    EXPECT_EQ(service.status().activity, facts(false, false, false));

    // Written ten minutes ago is not lately.
    log_written_ago(600s);
    Service later(config());
    later.start();
    later.step();
    EXPECT_EQ(later.status().activity, facts(false, false, false));
}

TEST_F(ServiceActivity, AssumedActivityEndsWhenTheLogShowsTheRealState) {
    log_written_ago(10s);
    Service service(config());
    service.start();
    service.step();
    append(log, "12/14/2026 20:16:00.000-5  ZONE_CHANGE,2552,\"Khaz Algar\",0\n");
    clock->advance(500ms);
    service.step();
    EXPECT_EQ(service.status().activity, facts(false, false, false));
}

TEST_F(ServiceActivity, ANewLogsFolderGetsANewFollower) {
    log_written_ago(1h);
    const auto other_logs = dir / "Elsewhere" / "Logs";
    const auto other_log = other_logs / "WoWCombatLog-121426_210000.txt";
    write_file(other_log, header);
    Service service(config());
    service.start();
    service.step();

    service.handle(command::SetLogsFolder{other_logs});
    service.step();
    append(log, keystone);
    clock->advance(500ms);
    service.step();
    EXPECT_EQ(service.status().activity, facts(false, false, false));

    append(other_log, keystone);
    clock->advance(500ms);
    service.step();
    EXPECT_EQ(service.status().activity, facts(true, false, false));
}

TEST_F(ServiceActivity, ABacklogIsReadAtOnceAMegabyteAtATime) {
    log_written_ago(1h);
    Service service(config());
    service.start();
    service.step();

    // A log that appears while the service runs is read from its start.
    std::string backlog = header;
    while (backlog.size() < 2500000) backlog += boss_end;
    backlog += keystone;
    write_file(logs / "WoWCombatLog-121426_220000.txt", backlog);
    clock->advance(500ms);
    EXPECT_EQ(service.step(), 0ms);
    EXPECT_EQ(service.step(), 0ms);
    EXPECT_EQ(service.status().activity, facts(false, false, false));
    EXPECT_EQ(service.step(), 500ms);
    EXPECT_EQ(service.status().activity, facts(true, false, false));
}

TEST_F(ServiceActivity, NoLogsFolderNoActivityReport) {
    search_result = GameNotFound{};
    Service service(config());
    service.start();
    service.step();
    EXPECT_EQ(service.status().activity, std::nullopt);
}

// With a watch on the logs folder the service looks seldom, and a line the
// game writes is read at once, without the clock moving; when the watch stops
// seeing every change (the folder went), it looks every 0.5 s again.
TEST_F(ServiceActivity, AWatchOnTheLogsFolderWakesTheFollowerAtOnce) {
    log_written_ago(1h);
    testing::WakeCounter wakes;
    Service service(watched(config(), wakes));
    service.start();
    service.step();
    EXPECT_GT(service.step(), 500ms) << ::testing::PrintToString(take_notes());

    append(log, keystone);
    ASSERT_TRUE(wakes.wait());
    service.step();
    EXPECT_EQ(service.status().activity, facts(true, false, false));

    if (testing::under_wine()) GTEST_SKIP() << testing::wine_keeps_a_removed_folders_watch;
    fs::remove_all(logs);
    ASSERT_TRUE(wakes.wait());
    for (int i = 0; i < 100 && service.step() > 500ms; ++i) wakes.wait(100ms);
    EXPECT_EQ(service.step(), 500ms);
}

// A logs folder that isn't there when the service starts is looked at every
// 0.5 s; once it appears, its watch takes over at the next look, and a line
// the game writes is read at once.
TEST_F(ServiceActivity, AWatchStartsAsSoonAsAMissingLogsFolderAppears) {
    fs::remove_all(logs);
    testing::WakeCounter wakes;
    Service service(watched(config(), wakes));
    service.start();
    service.step();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(service.step(), 500ms);
        clock->advance(500ms);
    }
    for (const auto& note : take_notes()) {
        EXPECT_EQ(note.find("for changes"), std::string::npos) << "a folder not there yet is no failure: " << note;
    }

    write_file(log, header);
    log_written_ago(1h);
    service.step();
    EXPECT_GT(service.step(), 500ms);
    EXPECT_EQ(service.status().activity, facts(false, false, false));

    wakes.forget();
    append(log, keystone);
    ASSERT_TRUE(wakes.wait());
    service.step();
    EXPECT_EQ(service.status().activity, facts(true, false, false));
}

}  // namespace
}  // namespace corvane
