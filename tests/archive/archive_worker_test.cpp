// The archive worker: passes on their own thread at the period, notices said
// once, the problem after repeated failures, and stopping mid-pass.
#include "agent/archive/archive_worker.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/archive/archive_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;

// The worker and the test share one manual clock, so the test moves time forward without waiting.
// The pass itself still runs on its own thread in real time.
class ArchiveWorkerTest : public testing::ArchiveFixture {
protected:
    std::shared_ptr<ManualClock> shared_clock = std::make_shared<ManualClock>(clock.wall());
    // The third figure, 300 s, is the period between passes; the due time after the first pass
    // shows it.
    ArchiveWorker worker{{12h, 600s, 300s}, shared_clock};
    ArchivePlace place{logs, std::nullopt, uploads};

    // Steps until the pass that starts now has ended, and returns its notes.
    std::vector<std::string> run_pass() {
        // The first step starts the pass and returns while it runs. Later steps collect whatever
        // notes the running pass has produced, until the status says it has ended.
        auto notes = worker.step(shared_clock->now(), place);
        EXPECT_TRUE(worker.status().pass_running);
        // A real-time limit makes a hung pass fail the test instead of hanging it.
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (worker.status().pass_running && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(5ms);
            auto more = worker.step(shared_clock->now(), place);
            notes.insert(notes.end(), more.begin(), more.end());
        }
        EXPECT_FALSE(worker.status().pass_running) << "the pass didn't end";
        return notes;
    }
};

TEST_F(ArchiveWorkerTest, PassesComeAtThePeriodAndANoticeIsSaidOnce) {
    const auto log = add_log("WoWCombatLog-121026_201500.txt", "old\n", 20h);
    uploaded(log);
    add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);
    // An archive name taken by other bytes makes every pass fail the same way, until the file is
    // removed.
    testing::write_file(archive_of(log), "not its archive");
    const std::string notice = fmt::format(
        "couldn't archive {}: {} is already there and isn't a copy of it (left alone); trying again later",
        log.string(), archive_of(log).string());

    EXPECT_EQ(worker.due(), shared_clock->now()) << "the first pass is due at once";
    EXPECT_EQ(run_pass(), std::vector<std::string>{notice});
    EXPECT_EQ(worker.due(), shared_clock->now() + 300s);
    // One second before it is due, a step starts nothing and says nothing.
    EXPECT_TRUE(worker.step(shared_clock->now() + 299s, place).empty());
    EXPECT_FALSE(worker.status().pass_running);

    // One failed pass is not yet a problem.
    EXPECT_EQ(worker.problem(), std::nullopt);
    shared_clock->advance(300s);
    EXPECT_TRUE(run_pass().empty()) << "the same notice again is not said";
    shared_clock->advance(300s);
    EXPECT_TRUE(run_pass().empty());
    // By the third failing pass the problem is set. It names only the log's file name and drops
    // "trying again later".
    EXPECT_EQ(worker.problem(),
              fmt::format("couldn't archive {}: {} is already there and isn't a copy of it (left alone)",
                          log.filename().string(), archive_of(log).string()));

    // Put right, the log moves and the problem goes.
    std::filesystem::remove(archive_of(log));
    shared_clock->advance(300s);
    // Once the log moves, the success note is said and the problem clears.
    const auto notes = run_pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("archived " + log.string())) << notes[0];
    EXPECT_EQ(worker.problem(), std::nullopt);
    EXPECT_EQ(archived_bytes(log), "old\n");
}

TEST_F(ArchiveWorkerTest, StoppingMidPassLeavesTheLogAndSaysSo) {
    // Long enough to be stopped mid-way on any machine: 32 MiB of different 1 MiB blocks.
    std::string bytes;
    // Each block comes from a different seed, so compression can't shrink the 32 MiB to almost
    // nothing and finish before the stop.
    for (unsigned block = 0; block < 32; ++block) bytes += testing::combat_lines(1048576, block);
    const auto log = add_log("WoWCombatLog-121026_201500.txt", bytes, 20h);
    uploaded(log);
    add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);

    EXPECT_TRUE(worker.step(shared_clock->now(), place).empty());
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!worker.status().file && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    const auto progress = worker.status().file;
    ASSERT_TRUE(progress) << "no progress shown";
    EXPECT_EQ(progress->log, log);
    EXPECT_EQ(progress->size, bytes.size());

    // The stop ends the running pass and returns its notes, so the log and folder can be checked
    // at once.
    EXPECT_EQ(worker.stop(), std::vector<std::string>{fmt::format(
                                 "archiving {} stopped (quitting): the log is untouched", log.string())});
    EXPECT_EQ(read_file(log), bytes);
    EXPECT_EQ(names_in(archive_folder), std::vector<std::string>{"archiving.lock"});
    // A stopped worker schedules no further pass.
    EXPECT_EQ(worker.due(), std::nullopt) << "no pass after stopping";
}

}  // namespace
}  // namespace corvane
