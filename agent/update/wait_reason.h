// What keeps a ready update from installing by itself: the first of the wait
// reasons that holds, from what the service last reported and whether the
// settings window is open. Pure; the update state's owner asks.
#pragma once

#include <optional>
#include <string_view>

#include "agent/service/service_status.h"

namespace corvane {

// In the order the texts are listed; tested in a different order (below).
enum class WaitReason {
    NotStarted,        // "once Corvane has started"
    InKey,             // "after this key"
    InBoss,            // "after this boss"
    LogNotUploaded,    // "once your log is uploaded"
    OlderLogsRunning,  // "once your older logs are up"
    SettingsOpen,      // "once Settings is closed"
    ActivityAssumed,   // "once it's clear no key is under way"
};

std::string_view wait_reason_text(WaitReason reason);

struct WaitFacts {
    // The service's latest status; none before the first arrives.
    const ServiceStatus* status = nullptr;
    // An older-logs upload is running. The owner tells, since the service's
    // status doesn't carry the older-logs run.
    bool older_logs_running = false;
    bool settings_open = false;
};

// Tested in this order: not started, activity assumed, in a key, in a boss,
// log not uploaded (these four only while the status carries an activity
// report, the last only while the live upload runs), older logs, settings.
std::optional<WaitReason> wait_reason(const WaitFacts& facts);

}  // namespace corvane
