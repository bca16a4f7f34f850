// The self-update as a face's loop runs it: the check on a real worker thread
// whose reports come back through the UI thread's queue, against the
// devserver as the update host over HTTPS, and a ready update installed by
// itself once the key the service reports has ended, through its owner's
// Mediator, by a real installer process.
#include "agent/update/updater.h"

#include <gtest/gtest.h>

#include <thread>

#include "agent/update/update_build_settings.h"
#include "agent/update/update_prefs.h"
#include "agent/update/update_view.h"
#include "platform/start_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_host.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

// The test is the loop that owns the updater: it records what it was asked to do.
class UpdaterLoopTest : public ::testing::Test, public Updater::Mediator {
protected:
    testing::TempDir dir;
    testing::TempDir temporary;
    testing::UpdateHost host;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<TaskQueue> ui = std::make_shared<TaskQueue>();
    ConfigFolder config{dir / "agent"};
    std::filesystem::path marker = dir / "installer-ran";
    std::vector<std::string> lines;
    std::vector<std::string> calls;  // what the loop was asked to do, in order
    ServiceStatus status;

    void log(const std::string& line) override { lines.push_back(line); }
    WaitFacts wait_facts() const override { return wait_facts_of(&status, false); }
    bool busy() const override { return false; }
    void refresh() override { calls.push_back("refresh"); }
    void close_settings() override { calls.push_back("close settings"); }
    bool stop_service(Duration limit) override {
        calls.push_back("stop service within " + std::to_string(limit / 1s) + " s");
        return true;
    }
    Status start_service() override {
        calls.push_back("start service");
        return {};
    }
    void end_program() override { calls.push_back("end"); }
    Status start_worker(std::function<void()> work) override {
        std::thread(std::move(work)).detach();
        return {};
    }
    Status start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_folder) override {
        return platform::start_detached_program(program, arguments, working_folder);
    }
    Result<std::filesystem::path> temporary_folder() override { return temporary.path(); }

    std::unique_ptr<Updater> make() {
        auto updater = std::make_unique<Updater>(UpdaterSetup{"0.10.0", config, host.site(),
                                                              read_trusted_keys(built_in_update_keys()), std::nullopt,
                                                              clock, ui, 4242},
                                                 *this);
        updater->at_start();
        return updater;
    }

    UpdateView view(const Updater& updater) const { return update_view(updater, wait_facts()); }

    // Runs the UI thread's tasks until the condition holds, as the loop would.
    bool run_until(const std::function<bool()>& condition) {
        for (int i = 0; i < 1500 && !condition(); ++i) {
            ui->wait(20ms);
            ui->run_pending();
        }
        return condition();
    }
};

TEST_F(UpdaterLoopTest, AnUpdateFoundOnTheWorkerInstallsByItselfOnceTheKeyEnds) {
    write_file(dir / "setup.run", "#!/bin/sh\nprintf '%s ' \"$@\" > '" + marker.string() + "'\n");
    host.publish("0.11.0", read_file(dir / "setup.run"));
    status.activity = ActivityReport{.in_key = true};
    auto update = make();
    EXPECT_EQ(view(*update).stage, UpdateView::Stage::Idle);
    EXPECT_EQ(update->next_check(), clock->now() + 60s);

    // The loop's timer brings the first check; the worker's reports arrive as tasks.
    clock->advance(60s);
    update->wake();
    EXPECT_EQ(view(*update).stage, UpdateView::Stage::Busy);
    ASSERT_TRUE(run_until([&] { return view(*update).stage == UpdateView::Stage::Ready; })) << lines.back();
    EXPECT_EQ(view(*update).version, "0.11.0");
    EXPECT_EQ(view(*update).waits_for, "after this key");

    // Statuses during the key install nothing.
    update->wake();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "end"), 0);

    status.activity = ActivityReport{};
    update->wake();
    EXPECT_EQ(view(*update).stage, UpdateView::Stage::Installing);
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"refresh", "close settings", "stop service within 2 s", "end"}));
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(marker), "/P /R /NS ");
    EXPECT_EQ(read_prefs(config).value().installing, "0.11.0");
}

TEST_F(UpdaterLoopTest, AReportThatArrivesAfterTheOwnerLetGoIsDropped) {
    host.publish("0.10.0", "the running version");
    auto update = make();
    update->check_now();
    EXPECT_TRUE(calls.empty());
    // The worker's report is queued for a loop that no longer has the update.
    update.reset();
    ASSERT_TRUE(ui->wait(30s));
    EXPECT_EQ(ui->run_pending(), 1u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(lines.back(), "checking for an update");
}

}  // namespace
}  // namespace corvane
