// Where the self-update plugs into the tray's loop. Without it the menu
// offers no updates.
#pragma once

#include <optional>
#include <string>

#include "agent/service/service_status.h"
#include "agent/tray/menu_model.h"
#include "agent/window/view_builder.h"

namespace corvane {

// The self-update, on the UI thread.
class UpdateHook {
public:
    virtual ~UpdateHook() = default;
    virtual UpdateView view() const = 0;
    virtual void install_now(const std::string& reason) = 0;
    virtual void toggle_install_automatically() = 0;
    virtual void set_install_automatically(bool on) = 0;
    // What the settings window shows of updates.
    virtual UpdateFacts facts() const = 0;
    virtual void check_now() = 0;
    // Every status, so an installation can wait for the right moment.
    virtual void saw_status(const ServiceStatus& status) = 0;
    // The loop's timed wake-up: a check may be due.
    virtual void tick() = 0;
    virtual std::optional<Instant> next_check() const = 0;
};

}  // namespace corvane
