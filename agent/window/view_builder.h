// The builder of the settings window's view: a pure function of what the
// service last reported, the window's own state, starting at login and the
// update state. Every text the window shows is written here and in the
// section builders beside it; nothing is kept between builds.
#pragma once

#include <optional>
#include <string>

#include "agent/autostart/start_at_login.h"
#include "agent/base/clock.h"
#include "agent/service/service_status.h"
#include "agent/update/update_view.h"
#include "agent/window/view.h"
#include "agent/window/window_state.h"

namespace corvane {

struct ViewInputs {
    const ServiceStatus* status = nullptr;  // none until the service first reports
    bool service_stopped = false;
    const WindowState* window = nullptr;
    LoginEntryView start_at_login;
    std::optional<UpdateFacts> update;  // none: the tray has no update state
    std::string version;                // the running program's
    WallTime now;
    bool icon_shown = true;  // false: no panel or tray shows Corvane's icon
};

View build_view(const ViewInputs& inputs);

// The section builders, one concern each (view_sections_*.cpp).
Section account_section(const ServiceStatus& status, const WindowState& window);
Section folder_section(const ServiceStatus& status, const WindowState& window);
std::optional<Section> addon_section(const ServiceStatus& status, bool welcome, WallTime now);
std::optional<Section> setup_section(const ServiceStatus& status, bool welcome);
Section upload_section(const ServiceStatus& status, const OlderLogsSelection& selection, bool welcome);
std::optional<Section> archive_section(const ServiceStatus& status);
Section login_section(const LoginEntryView& state);
Section updates_section(const UpdateFacts& facts, const std::string& version, WallTime now);

}  // namespace corvane
