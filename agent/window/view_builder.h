// The builder of the settings window's view: a pure function of what the
// service last reported, the window's own state, starting at login and the
// update state. Every text the window shows is written here and in the
// section builders beside it; nothing is kept between builds.
#pragma once

#include <optional>
#include <string>

#include "agent/base/clock.h"
#include "agent/service/service_status.h"
#include "agent/update/updater.h"
#include "agent/tray/menu_model.h"
#include "agent/window/view.h"
#include "agent/window/window_state.h"

namespace corvane {

// What the window shows of updates, read from the update state's owner.
struct UpdateFacts {
    UpdateState state = update_state::UpToDate{};
    bool automatic = true;
    std::optional<std::string> updated_to;  // this run was updated to it
    std::optional<std::string> ready_line;  // while an update is ready
    std::string host;                       // the update server, host[:port]
};

struct ViewInputs {
    const ServiceStatus* status = nullptr;  // none until the service first reports
    bool service_stopped = false;
    const WindowState* window = nullptr;
    LoginEntryView start_at_login;
    std::optional<UpdateFacts> update;  // none: the tray has no update state
    std::string version;                // the running program's
    WallTime now;
};

View build_view(const ViewInputs& inputs);

// The section builders, one concern each (view_sections_*.cpp).
Section account_section(const ServiceStatus& status, bool welcome);
Section folder_section(const ServiceStatus& status, const WindowState& window);
std::optional<Section> addon_section(const ServiceStatus& status, bool welcome, WallTime now);
std::optional<Section> setup_section(const ServiceStatus& status, bool welcome);
Section upload_section(const ServiceStatus& status, const OlderLogsSelection& selection);
std::optional<Section> archive_section(const ServiceStatus& status);
Section login_section(const LoginEntryView& state);
Section updates_section(const UpdateFacts& facts, const std::string& version, WallTime now);

}  // namespace corvane
