// The self-update in the tray's loop. Owns the Updater. Its checks run on a
// worker thread "corvane-update" whose reports come back to the UI thread as
// posted tasks; everything else runs on the UI thread. An installation stops
// the service, closes the settings window and ends the loop through the
// tray's Controls, which the tray attaches once it exists; a report that
// arrives after this object is gone is dropped. Failures are the Updater's:
// logged, and the failed state.
#pragma once

#include <functional>
#include <memory>

#include "agent/service/ui_hop.h"
#include "agent/update/updater.h"
#include "tray/app/tray_hooks.h"

namespace corvane {

class TrayUpdate : public UpdateHook {
public:
    // What an installation asks of the tray, and what a ready update waits on.
    struct Controls {
        std::function<void()> refresh;
        std::function<void()> close_settings;
        // Quit sent to the service and waited for at most limit; true when it ended.
        std::function<bool(Duration limit)> stop_service;
        std::function<Status()> start_service;
        // The installer runs and starts Corvane again: the loop ends.
        std::function<void()> end_program;
        std::function<const ServiceStatus*()> status;  // the latest, or none yet
        std::function<bool()> settings_open;
        std::function<bool()> dialog_open;
        std::function<bool()> ending;
    };

    // system: the clock, the log, the worker's start, the program start, the
    // temporary folder and the process id; the rest of the seams are the
    // tray's and come through the Controls.
    static std::shared_ptr<TrayUpdate> create(UpdaterSetup setup, UpdaterSeams system, std::shared_ptr<UiThread> ui);

    // Before the loop starts; then the updater settles the last run's
    // installation and plans its first check.
    void attach(Controls controls);

    UpdateView view() const override;
    void install_now(const std::string& reason) override;
    void toggle_install_automatically() override;
    void set_install_automatically(bool on) override;
    UpdateFacts facts() const override;
    void check_now() override;
    void saw_status(const ServiceStatus& status) override;
    void tick() override;
    std::optional<Instant> next_check() const override { return updater_->next_check(); }

    const Updater& updater() const { return *updater_; }

private:
    TrayUpdate() = default;
    WaitFacts wait_facts() const;
    void try_installing();

    Controls controls_;
    std::string host_;  // the update server, host[:port]
    std::unique_ptr<Updater> updater_;
};

// The worker's start for the tray: a detached thread named "corvane-update".
Status start_update_worker(std::function<void()> work);

}  // namespace corvane
