// What a face shows of the self-update: the menu's view and the settings
// window's facts, and the facts a ready update waits on, from the updater and
// the service's latest status. Pure.
#pragma once

#include <optional>
#include <string>

#include "agent/service/service_status.h"
#include "agent/update/updater.h"
#include "agent/update/wait_reason.h"

namespace corvane {

// The self-update as the menu shows it.
struct UpdateView {
    enum class Stage { Idle, Busy, Ready, Installing };
    bool can_update = false;  // this run can update itself at all
    std::optional<std::string> updated_to;
    bool install_automatically = false;
    Stage stage = Stage::Idle;  // Busy: a check or a download under way
    std::string version;        // Ready and Installing
    bool failed_last_time = false;
    bool wont_install_here = false;
    std::optional<std::string> waits_for;  // "after this key", ...
    bool operator==(const UpdateView&) const = default;
};

// What the settings window shows of updates.
struct UpdateFacts {
    UpdateState state = update_state::UpToDate{};
    bool automatic = true;
    std::optional<std::string> updated_to;  // this run was updated to it
    std::optional<std::string> ready_line;  // while an update is ready
    std::string host;                       // the update server, host[:port]
};

// status: the latest, or none before the first. An upload of older logs
// counts as running whether the tray's service or the command line runs it.
WaitFacts wait_facts_of(const ServiceStatus* status, bool settings_open);

UpdateView update_view(const Updater& updater, const WaitFacts& facts);
UpdateFacts update_facts_of(const Updater& updater, const WaitFacts& facts);

}  // namespace corvane
