// Where the settings window and the self-update plug into the tray's loop.
// Without them the menu keeps the settings and offers no updates.
#pragma once

#include <optional>
#include <string>

#include "agent/service/service_status.h"
#include "agent/tray/menu_model.h"

namespace corvane {

// The settings window, on the UI thread.
class SettingsWindowHook {
public:
    virtual ~SettingsWindowHook() = default;
    virtual SettingsAvailability availability() const = 0;
    // Opens the window or brings it forward; section: the one to scroll to ("upload").
    virtual void open(const std::optional<std::string>& section) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // A new status or new tray facts: the open window draws them again.
    virtual void refresh(const ServiceStatus* status, const TrayInputs& inputs) = 0;
};

// The self-update, on the UI thread.
class UpdateHook {
public:
    virtual ~UpdateHook() = default;
    virtual UpdateView view() const = 0;
    virtual void install_now(const std::string& reason) = 0;
    virtual void toggle_install_automatically() = 0;
    virtual void check_now() = 0;
    // Every status, so an installation can wait for the right moment.
    virtual void saw_status(const ServiceStatus& status) = 0;
    // The loop's timed wake-up: a check may be due.
    virtual void tick() = 0;
    virtual std::optional<Instant> next_check() const = 0;
};

}  // namespace corvane
