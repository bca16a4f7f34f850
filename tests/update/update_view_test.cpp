// What the tray's menu is told of the update, for each state the updater can
// be in, driven through the updater's own reports on a manual clock.
#include "agent/update/update_view.h"

#include <gtest/gtest.h>

#include "agent/update/update_prefs.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Stage = UpdateView::Stage;

// The test is the updater's owner; the check itself is the updater's tests'
// business: here the reports come from the test.
class UpdateViewTest : public ::testing::Test, public Updater::Mediator {
protected:
    testing::TempDir dir;
    ConfigFolder config{dir / "agent"};
    // Tests can advance this clock by hand, so no check comes due unless a test moves time on.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The status that wait_facts hands to the updater; tests change its fields between calls to
    // move what the update waits for.
    ServiceStatus status;

    void log(const std::string&) override {}
    // The second argument is whether Settings is open; it stays false here so that only the status
    // decides the wait, as the last test shows by passing true.
    WaitFacts wait_facts() const override { return wait_facts_of(&status, false); }
    bool busy() const override { return false; }
    void refresh() override {}
    void close_settings() override {}
    bool stop_service(Duration) override { return true; }
    Status start_service() override { return {}; }
    void end_program() override {}
    // No worker runs, so a check never produces reports by itself; the tests feed the Found and
    // Verified reports through on_report instead.
    Status start_worker(std::function<void()>) override { return {}; }
    Status start_program(const std::filesystem::path&, const std::vector<std::string>&,
                         const std::filesystem::path&) override {
        return {};
    }
    Result<std::filesystem::path> temporary_folder() override { return dir.path(); }

    // Builds an updater that believes it runs 0.10.0, with one key so that updates are not
    // switched off for lacking keys; at_start reads the prefs first, which the test of the next
    // start relies on.
    std::unique_ptr<Updater> make(std::optional<std::string> off_reason = std::nullopt) {
        auto updater = std::make_unique<Updater>(UpdaterSetup{"0.10.0", config, UpdateSite{}, TrustedKeys{"a key"},
                                                              std::move(off_reason), clock,
                                                              std::make_shared<TaskQueue>()},
                                                 *this);
        updater->at_start();
        return updater;
    }
    WaitFacts facts() { return wait_facts_of(&status, false); }
    // Drives an updater into Ready: check_now starts a check, then the Found and Verified reports
    // stand in for the worker finding and downloading the version.
    void ready(Updater& updater, const std::string& version) {
        updater.check_now();
        updater.on_report(update_report::Found{version}, facts());
        updater.on_report(
            update_report::Verified{std::make_shared<const VerifiedUpdate>(VerifiedUpdate{version, "setup.run", "#!"})},
            facts());
    }
};

TEST_F(UpdateViewTest, EachStateShowsWhatTheMenuOffers) {
    // Any off reason turns the updater off, so the menu offers no update at all.
    EXPECT_FALSE(update_view(*make(development_run_reason), facts()).can_update);

    auto updater = make();
    // With automatic installing off, a verified update stays Ready until it is asked for, rather
    // than starting the installer.
    updater->set_automatic(false, facts());
    UpdateView view = update_view(*updater, facts());
    EXPECT_TRUE(view.can_update);
    EXPECT_EQ(view.stage, Stage::Idle);
    EXPECT_FALSE(view.install_automatically);
    EXPECT_EQ(view.updated_to, std::nullopt);

    updater->check_now();
    EXPECT_EQ(update_view(*updater, facts()).stage, Stage::Busy);
    updater->on_report(update_report::Found{"0.11.0"}, facts());
    view = update_view(*updater, facts());
    EXPECT_EQ(view.stage, Stage::Busy);
    EXPECT_EQ(view.version, "0.11.0");

    // A key is under way before Verified arrives, so the ready view names what the install waits
    // for.
    status.activity = ActivityReport{.in_key = true};
    updater->on_report(
        update_report::Verified{std::make_shared<const VerifiedUpdate>(VerifiedUpdate{"0.11.0", "setup.run", "#!"})},
        facts());
    view = update_view(*updater, facts());
    EXPECT_EQ(view.stage, Stage::Ready);
    EXPECT_EQ(view.version, "0.11.0");
    EXPECT_EQ(view.waits_for, "after this key");
    EXPECT_FALSE(view.failed_last_time);

    updater->install(asked_in_menu);
    view = update_view(*updater, facts());
    EXPECT_EQ(view.stage, Stage::Installing);
    EXPECT_EQ(view.version, "0.11.0");
}

TEST_F(UpdateViewTest, TheNextStartTellsWhetherTheUpdateTook) {
    Prefs prefs;
    // An installing version equal to the running 0.10.0 means the last install took, so the next
    // start reports updated_to as that version.
    prefs.installing = "0.10.0";  // the version this start runs
    ASSERT_TRUE(write_prefs(config, prefs));
    EXPECT_EQ(update_view(*make(), facts()).updated_to, "0.10.0");

    // An installing version other than the running one means the install did not take, so there is
    // no updated_to and the later Ready view flags failed_last_time.
    prefs.installing = "0.11.0";  // it didn't take
    ASSERT_TRUE(write_prefs(config, prefs));
    auto updater = make();
    ready(*updater, "0.11.0");
    const UpdateView view = update_view(*updater, facts());
    EXPECT_EQ(view.updated_to, std::nullopt);
    EXPECT_TRUE(view.failed_last_time);
}

TEST_F(UpdateViewTest, AnUpdateWaitsForOlderLogsFromTheTrayOrTheCommandLine) {
    auto updater = make();
    updater->set_automatic(false, facts());  // so that it stays ready
    ready(*updater, "0.11.0");
    EXPECT_EQ(update_view(*updater, facts()).waits_for, std::nullopt);

    status.older_logs.another_running = true;
    EXPECT_EQ(update_view(*updater, facts()).waits_for, "once your older logs are up");

    status.older_logs.another_running = false;
    // A backfill run of this program whose status is Running waits the same as another program
    // backfilling; once it is Finished, the wait clears.
    status.older_logs.run = BackfillProgress{};
    status.older_logs.run->status = backfill_status::Running{};
    EXPECT_EQ(update_view(*updater, facts()).waits_for, "once your older logs are up");
    status.older_logs.run->status = backfill_status::Finished{};
    EXPECT_EQ(update_view(*updater, facts()).waits_for, std::nullopt);

    EXPECT_EQ(update_view(*updater, wait_facts_of(&status, true)).waits_for, "once Settings is closed");
    // With no status at all the service has not reported yet, which the view words as Corvane not
    // having started.
    EXPECT_EQ(update_view(*updater, wait_facts_of(nullptr, false)).waits_for, "once Corvane has started");
}

}  // namespace
}  // namespace corvane
