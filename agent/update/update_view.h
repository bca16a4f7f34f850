// What the tray's menu shows of the self-update, and the facts a ready update
// waits on, from the updater and the service's latest status. Pure.
#pragma once

#include "agent/service/service_status.h"
#include "agent/tray/menu_model.h"
#include "agent/update/updater.h"
#include "agent/update/wait_reason.h"

namespace corvane {

// status: the latest, or none before the first. An upload of older logs
// counts as running whether the tray's service or the command line runs it.
WaitFacts wait_facts_of(const ServiceStatus* status, bool settings_open);

UpdateView update_view(const Updater& updater, const WaitFacts& facts);

}  // namespace corvane
