// The self-update as the tray runs it: the check on a real worker thread whose
// reports come back through the UI thread's queue, against the devserver as
// the update host over HTTPS, and a ready update installed by itself once the
// key the service reports has ended, through the tray's controls, by a real
// installer process.
#include "tray/app/tray_update.h"

#include <gtest/gtest.h>

#include <thread>

#include "agent/update/update_build_settings.h"
#include "agent/update/update_prefs.h"
#include "platform/start_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_host.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

class TrayUpdateTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::TempDir temporary;
    testing::UpdateHost host;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<TaskQueue> ui = std::make_shared<TaskQueue>();
    ConfigFolder config{dir / "agent"};
    std::filesystem::path marker = dir / "installer-ran";
    std::vector<std::string> lines;
    std::vector<std::string> calls;  // what the tray was asked to do, in order
    ServiceStatus status;

    std::shared_ptr<TrayUpdate> make() {
        UpdaterSeams system;
        system.clock = clock;
        system.log = [this](const std::string& line) { lines.push_back(line); };
        system.start_worker = start_update_worker;
        system.start_program = platform::start_detached_program;
        system.temporary_folder = [this]() -> Result<std::filesystem::path> { return temporary.path(); };
        system.process_id = 4242;
        auto update = TrayUpdate::create(
            UpdaterSetup{"0.10.0", config, host.site(), read_trusted_keys(built_in_update_keys()), std::nullopt},
            std::move(system), ui);
        update->attach(TrayUpdate::Controls{
            .refresh = [this] { calls.push_back("refresh"); },
            .close_settings = [this] { calls.push_back("close settings"); },
            .stop_service =
                [this](Duration limit) {
                    calls.push_back("stop service within " + std::to_string(limit / 1s) + " s");
                    return true;
                },
            .start_service =
                [this]() -> Status {
                    calls.push_back("start service");
                    return {};
                },
            .end_program = [this] { calls.push_back("end"); },
            .status = [this] { return &status; },
            .settings_open = [] { return false; },
            .dialog_open = [] { return false; },
            .ending = [] { return false; },
        });
        return update;
    }

    // Runs the UI thread's tasks until the condition holds, as the loop would.
    bool run_until(const std::function<bool()>& condition) {
        for (int i = 0; i < 1500 && !condition(); ++i) {
            ui->wait(20ms);
            ui->run_pending();
        }
        return condition();
    }
};

TEST_F(TrayUpdateTest, AnUpdateFoundOnTheWorkerInstallsByItselfOnceTheKeyEnds) {
    write_file(dir / "setup.run", "#!/bin/sh\nprintf '%s ' \"$@\" > '" + marker.string() + "'\n");
    host.publish("0.11.0", read_file(dir / "setup.run"));
    status.activity = ActivityReport{.in_key = true};
    auto update = make();
    EXPECT_EQ(update->view().stage, UpdateView::Stage::Idle);
    EXPECT_EQ(update->next_check(), clock->now() + 60s);

    // The loop's timer brings the first check; the worker's reports arrive as tasks.
    clock->advance(60s);
    update->tick();
    EXPECT_EQ(update->view().stage, UpdateView::Stage::Busy);
    ASSERT_TRUE(run_until([&] { return update->view().stage == UpdateView::Stage::Ready; })) << lines.back();
    EXPECT_EQ(update->view().version, "0.11.0");
    EXPECT_EQ(update->view().waits_for, "after this key");

    // Statuses during the key install nothing.
    update->saw_status(status);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "end"), 0);

    status.activity = ActivityReport{};
    update->saw_status(status);
    EXPECT_EQ(update->view().stage, UpdateView::Stage::Installing);
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"refresh", "close settings", "stop service within 2 s", "end"}));
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(marker), "/P /R /NS ");
    EXPECT_EQ(read_prefs(config).value().installing, "0.11.0");
}

TEST_F(TrayUpdateTest, AReportThatArrivesAfterTheTrayLetGoIsDropped) {
    host.publish("0.10.0", "the running version");
    auto update = make();
    update->check_now();
    EXPECT_EQ(calls, std::vector<std::string>{"refresh"});
    // The worker's report is queued for a loop that no longer has the update.
    std::weak_ptr<TrayUpdate> gone = update;
    update.reset();
    EXPECT_TRUE(gone.expired());
    ASSERT_TRUE(ui->wait(30s));
    EXPECT_EQ(ui->run_pending(), 1u);
    EXPECT_EQ(calls, std::vector<std::string>{"refresh"});
}

}  // namespace
}  // namespace corvane
