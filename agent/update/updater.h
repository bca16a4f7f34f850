// The program's update state and what moves it: the schedule of checks, the
// worker that checks, downloads and verifies, the ready update waiting for a
// moment when nothing would be lost, and the installation, which stops the
// service, starts the verified setup program and ends the program, or falls
// back to the running version when it can't. updates.json carries the
// version being installed across that restart, so the next start can tell
// whether it took.
//
// Owned by one thread (the front end's event loop), which it sees through its
// Mediator: every method runs there, and every state change happens there.
// The check runs on a worker thread "corvane-update" whose reports are posted
// to that loop and handed to on_report() there; a report that arrives after
// the updater is gone is dropped. At most one worker runs, since a check
// starts only from up to date or failed. Failures are logged and become the
// failed state; none of them touches the installed program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/config/config_folders.h"
#include "agent/service/ui_hop.h"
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
    std::string error;  // the library's words, for the log
    std::string said;   // what happened in the program's words, for the player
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
    std::string said;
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

struct UpdaterSetup {
    std::string running_version;
    ConfigFolder config;
    UpdateSite site;
    TrustedKeys keys;
    // Set when updates are off for this run, with the reason.
    std::optional<std::string> off_reason;
    std::shared_ptr<const Clock> clock;
    // The owner's loop, where the worker's reports are handed to on_report().
    std::shared_ptr<UiThread> ui;
    std::uint32_t process_id = 0;
};

class Updater {
public:
    // The updater's owner (a face's event loop) as the updater sees it: the
    // log, what a ready update waits on, the service, the settings window,
    // the program's end and the system calls a check and an installation
    // make. Called on the owner's thread only, from inside the updater's own
    // calls.
    class Mediator {
    public:
        virtual ~Mediator() = default;
        virtual void log(const std::string& line) = 0;
        // What a ready update waits on now.
        virtual WaitFacts wait_facts() const = 0;
        // Quitting, or a native dialog is open: nothing installs by itself now.
        virtual bool busy() const = 0;
        // Redraw the menu and the settings window after a change.
        virtual void refresh() = 0;
        // Close the settings window without asking, and forget its state.
        virtual void close_settings() = 0;
        // Send the service Quit and wait for it at most that long; true when it ended.
        virtual bool stop_service(Duration limit) = 0;
        virtual Status start_service() = 0;
        // End the program after the installer started (it starts the program again).
        virtual void end_program() = 0;
        // Runs work on a new thread named "corvane-update"; an error when it can't start one.
        virtual Status start_worker(std::function<void()> work) = 0;
        // Starts the setup program (arguments, its own folder as the working folder, no standard streams).
        virtual Status start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& working_folder) = 0;
        virtual Result<std::filesystem::path> temporary_folder() = 0;
    };

    static constexpr Duration first_check_delay = std::chrono::seconds(60);
    static constexpr Duration check_interval = std::chrono::seconds(21'600);
    static constexpr Duration retry_interval = std::chrono::seconds(1'800);

    // owner outlives the updater.
    Updater(UpdaterSetup setup, Mediator& owner);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // At start, before the first check: reads the preferences, settles an
    // installation the last run started, and plans the first check.
    void at_start();

    const UpdateState& state() const { return state_; }
    const Prefs& prefs() const { return prefs_; }
    std::optional<Instant> next_check() const { return next_check_; }
    // The version this run was updated to, for "Updated to Corvane {}."
    const std::optional<std::string>& updated_to() const { return updated_to_; }

    // The update server, host[:port].
    const std::string& host() const { return setup_.site.host; }

    // What the update waits for, and the ready line, or nothing when no update is ready.
    std::optional<WaitReason> waiting_for(const WaitFacts& facts) const;
    std::optional<std::string> ready_line(const WaitFacts& facts) const;
    // Whether "check now" would start a check (up to date or failed, nothing installing).
    bool can_check() const;

    // Starts a check when one is due.
    void start_due_check();
    void check_now();
    void on_report(const UpdateReport& report, const WaitFacts& facts);
    void set_automatic(bool on, const WaitFacts& facts);
    void install(const std::string& reason);
    // Installs by itself when automatic is on, an update is ready that
    // didn't fail before, and nothing waits. Not while quitting or while a
    // native dialog is open.
    void try_automatic_install(const WaitFacts& facts, bool quitting = false, bool dialog_open = false);
    // On every status and timed wake-up of the owner's loop: a check that is
    // due starts, and a ready update installs by itself when nothing waits.
    void wake();

private:
    void start_check();
    void save_prefs(const char* failure_format);
    Result<std::filesystem::path> run_installer(const VerifiedUpdate& update);

    UpdaterSetup setup_;
    Mediator& owner_;
    // Shared with the reports on their way to the owner's loop, which find it
    // empty once this updater is gone.
    std::shared_ptr<Updater*> self_;
    UpdateState state_;
    Prefs prefs_;
    std::optional<Instant> next_check_;
    std::optional<std::string> updated_to_;
};

}  // namespace corvane
