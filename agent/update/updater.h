// The program's update state and what moves it: the schedule of checks, the
// worker that checks, downloads and verifies, the ready update waiting for a
// moment when nothing would be lost, and the installation, which stops the
// service, starts the verified setup program and ends the program, or falls
// back to the running version when it can't. updates.json carries the
// version being installed across that restart, so the next start can tell
// whether it took.
//
// Owned by one thread (the front end's event loop): every method runs there,
// and every state change happens there. The check runs on a worker thread
// "corvane-update" whose reports come back through the front end's post and
// are handed to on_report() on the owner's thread. At most one worker runs,
// since a check starts only from up to date or failed. Failures are logged
// and become the failed state; none of them touches the installed program.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/config/config_folders.h"
#include "agent/update/update_check.h"
#include "agent/update/update_prefs.h"
#include "agent/update/wait_reason.h"

namespace corvane {

namespace update_state {
struct Off {
    std::string reason;
};
struct UpToDate {
    std::optional<WallTime> last_success;  // none: no check has succeeded yet
};
struct Checking {};
struct Downloading {
    std::string version;
};
struct Failed {
    std::string error;
};
struct Ready {
    std::shared_ptr<const VerifiedUpdate> update;
};
struct Installing {
    std::string version;
};
}  // namespace update_state

using UpdateState = std::variant<update_state::Off, update_state::UpToDate, update_state::Checking,
                                 update_state::Downloading, update_state::Failed, update_state::Ready,
                                 update_state::Installing>;

// What the worker reports, in the order it can: found, then verified or an
// error; or no newer version; or an error.
namespace update_report {
struct Found {
    std::string version;
};
struct Verified {
    std::shared_ptr<const VerifiedUpdate> update;
};
struct NoNewer {};
struct Failed {
    std::string error;
};
}  // namespace update_report
using UpdateReport =
    std::variant<update_report::Found, update_report::Verified, update_report::NoNewer, update_report::Failed>;

// The reasons updates are off for a whole run.
inline constexpr const char* development_run_reason = "a development run doesn't update itself";
inline constexpr const char* no_key_reason = "this build has no update-signing key, so it can't check an update";
inline constexpr const char* no_updates_for_system_reason = "there are no updates for this system";

// Install reasons, as the log names them.
inline constexpr const char* asked_in_settings = "asked for in Settings";
inline constexpr const char* asked_in_menu = "asked for in the menu";
inline constexpr const char* installing_automatically = "automatically: no key, boss, or upload under way";

// What the updater needs of its front end and of the system.
struct UpdaterSeams {
    std::shared_ptr<const Clock> clock;
    std::function<void(const std::string& line)> log;
    // Runs work on a new thread named "corvane-update"; an error when it can't start one.
    std::function<Status(std::function<void()> work)> start_worker;
    // Hands a report from the worker's thread to the owner's thread, where
    // the front end calls on_report() with it. Callable from any thread.
    std::function<void(UpdateReport report)> post;
    // Redraw the menu and the settings window after a change.
    std::function<void()> refresh;
    // Close the settings window without asking, and forget its state.
    std::function<void()> close_settings;
    // Send the service Quit and wait for it at most that long; true when it ended.
    std::function<bool(Duration limit)> stop_service;
    std::function<Status()> start_service;
    // End the program after the installer started (it starts the program again).
    std::function<void()> end_program;
    // Starts the setup program (arguments, its own folder as the working folder, no standard streams).
    std::function<Status(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_folder)>
        start_program;
    std::function<Result<std::filesystem::path>()> temporary_folder;
    std::uint32_t process_id = 0;
};

struct UpdaterSetup {
    std::string running_version;
    ConfigFolder config;
    UpdateSite site;
    TrustedKeys keys;
    // Set when updates are off for this run, with the reason.
    std::optional<std::string> off_reason;
};

class Updater {
public:
    static constexpr Duration first_check_delay = std::chrono::seconds(60);
    static constexpr Duration check_interval = std::chrono::seconds(21'600);
    static constexpr Duration retry_interval = std::chrono::seconds(1'800);
    static constexpr Duration service_stop_limit = std::chrono::seconds(2);

    Updater(UpdaterSetup setup, UpdaterSeams seams);

    // At start, before the first check: reads the preferences, settles an
    // installation the last run started, and plans the first check.
    void at_start();

    const UpdateState& state() const { return state_; }
    const Prefs& prefs() const { return prefs_; }
    std::optional<Instant> next_check() const { return next_check_; }
    // The version this run was updated to, for "Updated to Corvane {}."
    const std::optional<std::string>& updated_to() const { return updated_to_; }

    // What the update waits for, and the ready line, or nothing when no update is ready.
    std::optional<WaitReason> waiting_for(const WaitFacts& facts) const;
    std::optional<std::string> ready_line(const WaitFacts& facts) const;
    // Whether "check now" would start a check (up to date or failed, nothing installing).
    bool can_check() const;

    // Starts a check when one is due; called on every status and timer wake-up.
    void start_due_check();
    void check_now();
    void on_report(const UpdateReport& report, const WaitFacts& facts);
    void set_automatic(bool on, const WaitFacts& facts);
    void install(const std::string& reason);
    // Installs by itself when automatic is on, an update is ready that
    // didn't fail before, and nothing waits. Not while quitting or while a
    // native dialog is open.
    void try_automatic_install(const WaitFacts& facts, bool quitting = false, bool dialog_open = false);

private:
    void start_check();
    void save_prefs(const char* failure_format);
    Result<std::filesystem::path> run_installer(const VerifiedUpdate& update);

    UpdaterSetup setup_;
    UpdaterSeams seams_;
    UpdateState state_;
    Prefs prefs_;
    std::optional<Instant> next_check_;
    std::optional<std::string> updated_to_;
};

}  // namespace corvane
