// The archive inside the service: the switch creates and stops the worker, the
// step runs its passes and says their notes, and a log that keeps failing
// becomes the status's problem.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/upload/names_file.h"
#include "platform/file_facts.h"
#include "tests/archive/archive_fixture.h"
#include "tests/service/service_fixture.h"
#include "tests/support/gunzip.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// Tests the archive worker inside the service. SetUp sets the wall clock a day ahead and writes
// two logs: one 20 hours old, which uploads.json lists by key with its full size, and one 13 hours
// old with no entry. The first test turns archiving on by command, steps through a pass and checks
// the notes, the gzipped copy, the next wait and the turn-off. The second test blocks the archive
// path with a different file and checks that three failing passes yield one note and one status
// problem.
class ServiceArchive : public testing::ServiceFixture {
protected:
    const fs::path logs = dir / "Logs";
    const fs::path old_log = logs / "WoWCombatLog-121026_201500.txt";
    const fs::path archive = logs / "Corvane archive" / "WoWCombatLog-121026_201500.txt.gz";

    // Only a log that went up whole, as uploads.json says by its key, is archived.
    void SetUp() override {
        if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
        // write_log counts file ages back from this wall time, so each log's modification time is
        // measured on the service's clock.
        clock->set_wall(std::chrono::system_clock::now() + 24h);
        write_log(old_log, 20h);
        write_log(logs / "WoWCombatLog-121126_201500.txt", 13h);
        auto facts = platform::file_facts(old_log);
        ASSERT_TRUE(facts && facts->created);
        // The entry records the log's key (built from file identity and creation time), its name
        // and its current size. The newer log gets no entry.
        EXPECT_TRUE(write_names_file(dir / "agent" / "uploads.json",
                                     {{{"s1", key_text(log_key(facts->identity, *facts->created)),
                                        old_log.filename().string(), fs::file_size(old_log)}}}));
    }
    std::string settings_text(nlohmann::json settings) const {
        // Always points the service at this fixture's Logs folder, whatever other settings the
        // test passes.
        settings["logs_folder"] = path_text(logs);
        return settings.dump();
    }
    void write_log(const fs::path& path, Duration age) {
        testing::write_new_log(path, "12/10/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n");
        // The manual clock's wall time is cast to system_clock's duration so file_clock::from_sys
        // can convert it.
        const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock->wall() - age);
        fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
    }
    // Steps until a pass has ended (the worker's status says none runs after a step that started one).
    void step_through_pass(Service& service) {
        service.step();
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        // Archive is checked first because it is nullopt while archiving is off. After 60 real
        // seconds the loop stops and the assertion below fails.
        while (service.status().archive && service.status().archive->pass_running &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(5ms);
            service.step();
        }
        ASSERT_FALSE(service.status().archive->pass_running);
    }
};

TEST_F(ServiceArchive, TurnedOnTheStepMovesOldLogsAndTurnedOffItStops) {
    write_file(settings_file(), settings_text({{"upload_paused", true}}));
    Service service(config());
    service.start();
    EXPECT_EQ(service.status().archive, std::nullopt);
    // Drops the start-up notes so the search below sees only notes from turning archiving on and
    // later.
    take_notes();

    service.handle(command::SetArchiving{true});
    ASSERT_TRUE(service.status().archive);
    step_through_pass(service);
    const auto notes = take_notes();
    const auto said = [&](const std::string& start) {
        return std::any_of(notes.begin(), notes.end(), [&](const auto& note) { return note.starts_with(start); });
    };
    EXPECT_TRUE(said("archiving old logs turned on")) << ::testing::PrintToString(notes);
    // The expected note is cut at its opening parenthesis, so starts_with ignores whatever text
    // follows it.
    EXPECT_TRUE(said(fmt::format("archived {} into {} (", path_text(old_log), path_text(archive))))
        << ::testing::PrintToString(notes);
    EXPECT_EQ(testing::gunzip(read_file(archive)),
              "12/10/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n");
    // The next pass is the archive's period away, and the step sleeps until then at most.
    EXPECT_LE(service.step(), 300s);

    service.handle(command::SetArchiving{false});
    EXPECT_EQ(service.status().archive, std::nullopt);
    EXPECT_FALSE(service.status().archiving_on);
}

TEST_F(ServiceArchive, ALogThatKeepsFailingBecomesTheProblem) {
    // A file with other content already sits at the archive path, so every pass finds something
    // there that isn't a copy of old_log.
    write_file(archive, "something else");
    // 720 minutes is 12 hours, so the 20-hour-old old_log is due for archiving.
    write_file(settings_file(), settings_text({{"upload_paused", true}, {"archive_after_minutes", 720}}));
    Service service(config());
    service.start();
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(service.status().problem, std::nullopt);
        step_through_pass(service);
        // Moves the clock by 300 s, the bound the first test shows for the step's wait, so the
        // next step can start a new pass.
        clock->advance(300s);
    }
    EXPECT_EQ(service.status().problem,
              (Problem{Problem::Kind::Other,
                       fmt::format("couldn't archive {}: {} is already there and isn't a copy of it (left alone)",
                                   old_log.filename().string(), path_text(archive))}));
    const auto notes = take_notes();
    // Three passes fail, but the failure is expected as a note only once.
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const auto& n) { return n.starts_with("couldn't archive"); }),
              1)
        << "said once, not every pass";
    // The source log must keep its exact content after the failed passes.
    EXPECT_EQ(read_file(old_log), "12/10/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n");
}

}  // namespace
}  // namespace corvane
