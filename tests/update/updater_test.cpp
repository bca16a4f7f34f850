// The update state on a manual clock, against the devserver as the update
// host over HTTPS: the worker is a real thread whose reports the test hands
// back on its own thread, as the event loop would, and the installer is a
// real shell script started as a process of its own.
#include "agent/update/updater.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "agent/update/update_build_settings.h"
#include "platform/start_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_host.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::UpdateHost;
using testing::write_file;

// Writes its arguments and working folder where the test can see them.
std::string installer_script(const std::filesystem::path& marker) {
    // The script writes to a .part file and then renames it, so installer_ran never sees the
    // marker before its contents are complete; each argument, and then the working folder, is
    // followed by a bar.
    return "#!/bin/sh\nprintf '%s|' \"$@\" \"$(pwd)\" > '" + marker.string() + ".part'\nmv '" + marker.string() +
           ".part' '" + marker.string() + "'\n";
}

// By default a live upload is sending, which is what makes a log that is not fully sent count as a
// reason to wait, as the wait-reason cases show.
ServiceStatus status_with(std::optional<ActivityReport> activity, bool live_upload = true) {
    ServiceStatus status;
    status.activity = activity;
    if (live_upload) status.live_upload = live_upload_status::Sending{"WoWCombatLog.txt", 10};
    return status;
}

// The test is the updater's owner: it records what the updater asks of it.
class UpdaterTest : public ::testing::Test, public Updater::Mediator {
protected:
    testing::TempDir dir;
    testing::TempDir temporary;
    UpdateHost host;
    // Tests advance this clock by hand, so a check comes due exactly when a test moves time past
    // its mark.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The owner's loop: the worker's reports wait here until the test hands them over.
    std::shared_ptr<TaskQueue> ui = std::make_shared<TaskQueue>();
    // Only the installer script creates this file; tests poll for it to learn that the detached
    // process ran.
    std::filesystem::path marker = dir / "installer-ran";
    ConfigFolder config{dir / "agent"};

    std::vector<std::string> lines;
    // At most one worker thread exists; it is joined before a new one starts and in the
    // destructor, so no thread outlives the fixture.
    std::thread worker;
    int refreshes = 0;
    int settings_closed = 0;
    int service_stops = 0;
    int service_starts = 0;
    // What stop_service answers; a test sets it to false to see the install go on anyway.
    bool service_stops_in_time = true;
    bool ended = false;
    bool settings_open = false;
    bool older_logs_running = false;
    // Empty means the service has not reported yet; facts then passes a null status, which gives
    // the NotStarted reason.
    std::optional<ServiceStatus> status;

    ~UpdaterTest() override {
        if (worker.joinable()) worker.join();
    }

    void log(const std::string& line) override { lines.push_back(line); }
    WaitFacts wait_facts() const override { return facts(); }
    bool busy() const override { return false; }
    void refresh() override { ++refreshes; }
    void close_settings() override {
        ++settings_closed;
        settings_open = false;
    }
    bool stop_service(Duration limit) override {
        // Every install here must ask for a two-second stop limit; any other value fails the test.
        EXPECT_EQ(limit, 2s);
        ++service_stops;
        return service_stops_in_time;
    }
    Status start_service() override {
        ++service_starts;
        return {};
    }
    void end_program() override { ended = true; }
    Status start_worker(std::function<void()> work) override {
        if (worker.joinable()) worker.join();
        worker = std::thread(std::move(work));
        return {};
    }
    Status start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_folder) override {
        return platform::start_detached_program(program, arguments, working_folder);
    }
    Result<std::filesystem::path> temporary_folder() override { return temporary.path(); }

    std::unique_ptr<Updater> make(std::optional<std::string> off_reason = std::nullopt,
                                  TrustedKeys keys = read_trusted_keys(built_in_update_keys())) {
        auto updater = std::make_unique<Updater>(UpdaterSetup{"0.10.0", config, host.site(), std::move(keys),
                                                              std::move(off_reason), clock, ui, 4242},
                                                 *this);
        updater->at_start();
        return updater;
    }

    // Built afresh on each call, so the updater sees the fixture's flags and status as they stand
    // at that moment.
    WaitFacts facts() const { return WaitFacts{status ? &*status : nullptr, older_logs_running, settings_open}; }

    // Waits for the worker and hands its reports over, as the event loop would.
    void deliver(Updater&) {
        // Joining first makes sure the worker has queued all its reports before run_pending runs
        // them on this thread.
        if (worker.joinable()) worker.join();
        ui->run_pending();
    }

    // Runs the first check, due 60 s after start.
    void first_check(Updater& updater) {
        // At 59 s the check is not yet due and the state stays UpToDate; the one extra second
        // reaches the 60 s mark and starts it.
        clock->advance(59s);
        updater.start_due_check();
        EXPECT_TRUE(std::holds_alternative<update_state::UpToDate>(updater.state()));
        clock->advance(1s);
        updater.start_due_check();
        EXPECT_TRUE(std::holds_alternative<update_state::Checking>(updater.state()));
        deliver(updater);
    }

    bool installer_ran() {
        // Polls up to 500 times at 20 ms, about 10 s, because the installer is a separate process
        // that finishes in its own time.
        for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(20ms);
        return std::filesystem::exists(marker);
    }

    std::vector<std::string> lines_from(std::size_t first) const {
        // The lines logged from index first onward, so a test can ignore whatever was logged
        // before its action.
        return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
    }
};

TEST_F(UpdaterTest, ChecksAMinuteAfterStartThenEverySixHoursAndRetriesFailuresAfterHalfAnHour) {
    auto updater = make();
    EXPECT_EQ(lines, std::vector<std::string>{"updates are on: the first check is in 60 s"});
    EXPECT_EQ(updater->next_check(), clock->now() + 60s);

    // The host publishes the running version, so the check finds nothing newer.
    host.publish("0.10.0", "the running version");
    first_check(*updater);
    EXPECT_EQ(lines_from(1), (std::vector<std::string>{"checking for an update", "no newer version of Corvane"}));
    const auto* up_to_date = std::get_if<update_state::UpToDate>(&updater->state());
    ASSERT_NE(up_to_date, nullptr);
    // last_success is wall time, while next_check is measured on the clock's own now.
    EXPECT_EQ(up_to_date->last_success, clock->wall());
    EXPECT_EQ(updater->next_check(), clock->now() + 6h);

    // Removing the manifest makes the host answer 404, so the next check fails.
    std::filesystem::remove(host.folder() / "update.json");
    clock->advance(6h);
    updater->start_due_check();
    deliver(*updater);
    const std::string failure = "https://" + host.host() + "/latest/update.json answered 404";
    EXPECT_EQ(lines.back(), "the update check failed: " + failure + "; trying again later");
    ASSERT_TRUE(std::holds_alternative<update_state::Failed>(updater->state()));
    EXPECT_EQ(std::get<update_state::Failed>(updater->state()).error, failure);
    EXPECT_EQ(std::get<update_state::Failed>(updater->state()).said,
              "Corvane's update server couldn't be reached, or its answer couldn't be used");
    // A failed check is retried after 30 minutes, not after the six hours that follow a success.
    EXPECT_EQ(updater->next_check(), clock->now() + 30min);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(UpdaterTest, AReadyUpdateWaitsForTheKeyTheUploadAndSettingsThenInstallsByItself) {
    write_file(dir / "release.sh", installer_script(marker));
    host.publish("0.11.0", read_file(dir / "release.sh"));
    settings_open = true;
    // Settings is open, a key is under way and the log is not fully sent, so three reasons to wait
    // hold at once.
    status = status_with(ActivityReport{.in_key = true, .sent_everything = false});
    auto updater = make();
    first_check(*updater);
    EXPECT_EQ(lines_from(1), (std::vector<std::string>{"checking for an update", "Corvane 0.11.0 is out: downloading it",
                                                       "Corvane 0.11.0 downloaded, and its signature checked"}));
    ASSERT_TRUE(std::holds_alternative<update_state::Ready>(updater->state()));
    EXPECT_EQ(updater->ready_line(facts()), "Corvane 0.11.0 is ready: it installs after this key");
    // While an update is ready, no further check is scheduled.
    EXPECT_EQ(updater->next_check(), std::nullopt);

    // Each status moves the wait on to the next reason; none installs.
    const std::vector<std::pair<ActivityReport, std::string>> steps{
        {{.in_key = false, .in_boss = true, .sent_everything = false}, "after this boss"},
        {{.sent_everything = false}, "once your log is uploaded"},
        {{.sent_everything = true}, "once Settings is closed"},
    };
    // Each status clears one reason and uncovers the next: key, then boss, then the upload, then
    // Settings, the order in which wait_reason tests them.
    for (const auto& [report, reason] : steps) {
        status = status_with(report);
        updater->try_automatic_install(facts());
        EXPECT_EQ(updater->ready_line(facts()), "Corvane 0.11.0 is ready: it installs " + reason);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    updater->check_now();  // nothing to check while ready
    EXPECT_TRUE(std::holds_alternative<update_state::Ready>(updater->state()));

    // Closing Settings leaves nothing to wait for.
    settings_open = false;
    // With nothing left to wait for, the line promises an install, but only try_automatic_install
    // starts it.
    EXPECT_EQ(updater->ready_line(facts()), "Corvane 0.11.0 is ready: installing it");
    const std::size_t before = lines.size();
    updater->try_automatic_install(facts());
    ASSERT_TRUE(installer_ran());
    ASSERT_TRUE(std::holds_alternative<update_state::Installing>(updater->state()));
    // The installer is copied into one new folder under the temporary folder, whose name begins
    // corvane-update-, and it runs there, as the working folder recorded in the marker shows.
    const auto folders = std::vector<std::filesystem::directory_entry>(
        std::filesystem::directory_iterator(temporary.path()), {});
    ASSERT_EQ(folders.size(), 1u);
    const auto program = folders.front().path() / "corvane-0.11.0-linux-x86_64-setup.run";
    // The installer gets /P, /R and /NS, followed by its working folder as the script writes it.
    EXPECT_EQ(read_file(marker), "/P|/R|/NS|" + folders.front().path().string() + "|");
    EXPECT_TRUE(folders.front().path().filename().string().starts_with("corvane-update-"));
    EXPECT_EQ(lines_from(before),
              (std::vector<std::string>{
                  "installing Corvane 0.11.0 (automatically: no key, boss, or upload under way)",
                  "starting the installer, " + program.string(),
                  "the installer for Corvane 0.11.0 is running: Corvane ends, and the installer starts it again"}));
    // Before ending, the updater records the version being installed, so the next start can tell
    // whether it took.
    EXPECT_EQ(read_prefs(config).value(), (Prefs{true, "0.11.0", std::nullopt}));
    EXPECT_EQ(service_stops, 1);
    EXPECT_EQ(settings_closed, 1);
    EXPECT_TRUE(ended);
}

TEST_F(UpdaterTest, WaitReasonsAreTestedInTheirOrder) {
    struct Case {
        std::string what;
        std::optional<ServiceStatus> status;
        bool older_logs;
        bool settings;
        std::optional<WaitReason> reason;
    };
    // activity_assumed outranks the key and boss that are also set in this report.
    const ActivityReport assumed{.in_key = true, .in_boss = true, .activity_assumed = true, .sent_everything = false};
    // Each case keeps every later reason true, so the expected reason shows which one is tested
    // first: not started, assumed activity, key, boss, unsent log, older logs, Settings. A log
    // that is not fully sent counts only while a live upload is running.
    const std::vector<Case> cases{
        {"no status yet", std::nullopt, true, true, WaitReason::NotStarted},
        {"activity assumed before a key", status_with(assumed), true, true, WaitReason::ActivityAssumed},
        {"a key before a boss", status_with(ActivityReport{.in_key = true, .in_boss = true}), true, true,
         WaitReason::InKey},
        {"a boss before the upload", status_with(ActivityReport{.in_boss = true, .sent_everything = false}), true,
         true, WaitReason::InBoss},
        {"the upload before older logs", status_with(ActivityReport{.sent_everything = false}), true, true,
         WaitReason::LogNotUploaded},
        {"no running live upload: nothing left to send", status_with(ActivityReport{.sent_everything = false}, false),
         false, false, std::nullopt},
        {"no activity report: the test begins at older logs", status_with(std::nullopt), true, true,
         WaitReason::OlderLogsRunning},
        {"settings last", status_with(ActivityReport{}), false, true, WaitReason::SettingsOpen},
        {"nothing", status_with(ActivityReport{}), false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The facts are built the same way as the fixture's facts, with a null status when none is
        // given.
        EXPECT_EQ(wait_reason(WaitFacts{c.status ? &*c.status : nullptr, c.older_logs, c.settings}), c.reason)
            << c.what;
    }
    EXPECT_EQ(wait_reason_text(WaitReason::ActivityAssumed), "once it's clear no key is under way");
    EXPECT_EQ(wait_reason_text(WaitReason::OlderLogsRunning), "once your older logs are up");
}

TEST_F(UpdaterTest, AnUpdateThatDidNotTakeIsNeverInstalledByItselfAgain) {
    // An installing version other than the running 0.10.0 means that install failed; at_start
    // moves the version from installing to failed.
    ASSERT_TRUE(write_prefs(config, Prefs{true, "0.11.0", std::nullopt}).ok());
    write_file(dir / "release.sh", installer_script(marker));
    host.publish("0.11.0", read_file(dir / "release.sh"));
    status = status_with(ActivityReport{});
    auto updater = make();
    EXPECT_EQ(lines.front(),
              "the update to Corvane 0.11.0 didn't take: this is still 0.10.0; it won't install by itself again "
              "(Install … now, or a newer version, will)");
    EXPECT_EQ(read_prefs(config).value(), (Prefs{true, std::nullopt, "0.11.0"}));

    first_check(*updater);
    ASSERT_TRUE(std::holds_alternative<update_state::Ready>(updater->state()));
    EXPECT_EQ(updater->ready_line(facts()), "Corvane 0.11.0 didn't install last time: install it now?");
    // A version recorded as failed is not installed automatically, even with nothing to wait for.
    updater->try_automatic_install(facts());
    EXPECT_TRUE(std::holds_alternative<update_state::Ready>(updater->state()));

    // The player can still ask for it.
    updater->install(asked_in_menu);
    EXPECT_TRUE(installer_ran());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "installing Corvane 0.11.0 (asked for in the menu)"), lines.end());
}

TEST_F(UpdaterTest, TheNextStartSaysTheUpdateTookAndADamagedFileGivesTheDefaults) {
    // installing equals the running version, so the update took; at_start clears installing and
    // keeps automatic and failed as they were.
    ASSERT_TRUE(write_prefs(config, Prefs{false, "0.10.0", "0.9.0"}).ok());
    auto updater = make();
    EXPECT_EQ(lines.front(), "updated to Corvane 0.10.0");
    EXPECT_EQ(updater->updated_to(), "0.10.0");
    EXPECT_EQ(read_prefs(config).value(), (Prefs{false, std::nullopt, "0.9.0"}));

    // A truncated file makes at_start log the read error with the file's path, fall back to the
    // defaults and write them back.
    write_file(dir / "agent" / "updates.json", "{\"automatic\": ");
    lines.clear();
    auto again = make();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("can't read the update settings (" + (dir / "agent" / "updates.json").string() + ": "))
        << lines.front();
    EXPECT_TRUE(lines.front().ends_with("): the defaults")) << lines.front();
    EXPECT_EQ(again->prefs(), Prefs{});
    EXPECT_EQ(read_prefs(config).value(), Prefs{});
}

TEST_F(UpdaterTest, AFailedInstallationCarriesOnWithTheRunningVersion) {
    host.publish("0.11.0", "#!/bin/sh\nexit 0\n");
    status = status_with(ActivityReport{});
    // A service that fails to stop in time is logged, but the install goes on.
    service_stops_in_time = false;
    auto updater = make();
    updater->set_automatic(false, facts());
    EXPECT_EQ(lines.back(), "installing updates automatically turned off");
    first_check(*updater);
    EXPECT_EQ(updater->ready_line(facts()), "Corvane 0.11.0 is ready to install");

    // Every name the installer's folder could take is taken.
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock->wall().time_since_epoch()).count();
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::create_directory(temporary / fmt::format("corvane-update-{}-4242-{}", nanoseconds, attempt));
    }
    const std::size_t before = lines.size();
    updater->install(asked_in_settings);
    const std::string error = "making a folder in " + temporary.path().string() + ": no free name";
    EXPECT_EQ(lines_from(before),
              (std::vector<std::string>{"installing Corvane 0.11.0 (asked for in Settings)",
                                        "the service didn't stop within 2 s: installing anyway",
                                        "couldn't install Corvane 0.11.0 (" + error + "): carrying on with 0.10.0"}));
    ASSERT_TRUE(std::holds_alternative<update_state::Failed>(updater->state()));
    EXPECT_EQ(std::get<update_state::Failed>(updater->state()).error, "Corvane 0.11.0 couldn't be installed: " + error);
    EXPECT_EQ(std::get<update_state::Failed>(updater->state()).said, "Corvane 0.11.0 couldn't be installed");
    // A failed install retries the check after 30 minutes, starts the service again, clears
    // installing and does not end the program.
    EXPECT_EQ(updater->next_check(), clock->now() + 30min);
    EXPECT_EQ(read_prefs(config).value(), (Prefs{false, std::nullopt, std::nullopt}));
    EXPECT_EQ(service_starts, 1);
    EXPECT_FALSE(ended);

    // A setup program that can't be started.
    updater->check_now();
    deliver(*updater);
    ASSERT_TRUE(std::holds_alternative<update_state::Ready>(updater->state()));
    // A file in place of the temporary folder makes creating the installer's folder fail; only the
    // start of the message is checked, because the rest is the filesystem's own wording.
    std::filesystem::remove_all(temporary.path());
    write_file(temporary.path(), "a file where the folder should be");
    updater->install(asked_in_settings);
    ASSERT_TRUE(std::holds_alternative<update_state::Failed>(updater->state()));
    EXPECT_TRUE(std::get<update_state::Failed>(updater->state()).error.starts_with(
        "Corvane 0.11.0 couldn't be installed: making a folder in " + temporary.path().string() + ": "));
    // Each failed install starts the service again, so there are two starts by now.
    EXPECT_EQ(service_starts, 2);
}

TEST_F(UpdaterTest, CheckNowDoesNothingWhileDownloadingAndOffIsFinal) {
    auto updater = make();
    // A Found report moves the updater straight to Downloading, even without a check having been
    // started.
    updater->on_report(update_report::Found{"0.11.0"}, facts());
    ASSERT_TRUE(std::holds_alternative<update_state::Downloading>(updater->state()));
    EXPECT_FALSE(updater->can_check());
    updater->check_now();
    // check_now started no worker while a download was under way.
    EXPECT_FALSE(worker.joinable());
    EXPECT_TRUE(std::holds_alternative<update_state::Downloading>(updater->state()));

    // Updates are off either for a development run or when the key list is empty; in both, the
    // calls below leave the state Off and the prefs untouched.
    for (const auto& [off_reason, keys, reason] :
         {std::tuple{std::optional<std::string>{development_run_reason}, read_trusted_keys(built_in_update_keys()),
                     development_run_reason},
          std::tuple{std::optional<std::string>{}, TrustedKeys{}, no_key_reason}}) {
        lines.clear();
        auto off = make(off_reason, keys);
        EXPECT_EQ(lines.back(), std::string("updates are off: ") + reason);
        EXPECT_EQ(off->next_check(), std::nullopt);
        // An hour past when the first check would be due, start_due_check still starts nothing.
        clock->advance(1h);
        off->start_due_check();
        off->check_now();
        off->set_automatic(false, facts());
        EXPECT_TRUE(std::holds_alternative<update_state::Off>(off->state()));
        EXPECT_TRUE(off->prefs().automatic);
    }
    EXPECT_FALSE(worker.joinable());
}

TEST_F(UpdaterTest, StartRemovesWhatAnEarlierUpdateLeftExceptInADevelopmentRun) {
    write_file(temporary / "corvane-update-1-2-0" / "corvane-0.11.0-linux-x86_64-setup.run", "old");
    write_file(temporary / "other-program" / "kept", "kept");
    // A development run leaves old installer folders alone; a normal start removes them, but not
    // other programs' folders.
    make(development_run_reason);
    EXPECT_TRUE(std::filesystem::exists(temporary / "corvane-update-1-2-0"));
    make();
    EXPECT_FALSE(std::filesystem::exists(temporary / "corvane-update-1-2-0"));
    EXPECT_TRUE(std::filesystem::exists(temporary / "other-program" / "kept"));
}

TEST_F(UpdaterTest, StartRemovesOnlyFoldersNamedAsItsOwn) {
    // The temporary folder is shared: names that only begin like the
    // updater's, a file, and a link to a folder elsewhere all stay.
    const std::vector<std::string> kept_names{"corvane-update-e2e-x1", "corvane-update-1-2", "corvane-update-1-2-3-4",
                                              "corvane-update-1--3",   "corvane-update-1-2-",  "corvane-update-"};
    for (const auto& name : kept_names) write_file(temporary / name / "kept", "kept");
    write_file(temporary / "corvane-update-4-5-6", "a file");
    write_file(dir / "elsewhere" / "kept", "kept");
    // A link named like the updater's own folder is not followed, so the folder it points to keeps
    // its contents.
    std::filesystem::create_directory_symlink(dir / "elsewhere", temporary / "corvane-update-7-8-9");
    write_file(temporary / "corvane-update-1700000000000000000-4242-7" / "setup.run", "old");
    make();
    EXPECT_FALSE(std::filesystem::exists(temporary / "corvane-update-1700000000000000000-4242-7"));
    for (const auto& name : kept_names) EXPECT_TRUE(std::filesystem::exists(temporary / name / "kept")) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(temporary / "corvane-update-4-5-6"));
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere" / "kept"));
}

}  // namespace
}  // namespace corvane
