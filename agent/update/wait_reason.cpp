/*
 * Turns the facts the owner gathers into the first wait reason that holds, and each reason into
 * the phrase the ready line shows.
 */
#include "agent/update/wait_reason.h"

namespace corvane {

std::string_view wait_reason_text(WaitReason reason) {
    switch (reason) {
        case WaitReason::NotStarted: return "once Corvane has started";
        case WaitReason::InKey: return "after this key";
        case WaitReason::InBoss: return "after this boss";
        case WaitReason::LogNotUploaded: return "once your log is uploaded";
        case WaitReason::OlderLogsRunning: return "once your older logs are up";
        case WaitReason::SettingsOpen: return "once Settings is closed";
        case WaitReason::ActivityAssumed: return "once it's clear no key is under way";
    }
    // Reached only for a value outside the listed enumerators, which gets an empty text.
    return "";
}

std::optional<WaitReason> wait_reason(const WaitFacts& facts) {
    if (!facts.status) return WaitReason::NotStarted;
    // A status without an activity report skips these four checks. For example, a status present
    // but with no activity and Settings open gives SettingsOpen.
    if (const auto& activity = facts.status->activity) {
        if (activity->activity_assumed) return WaitReason::ActivityAssumed;
        if (activity->in_key) return WaitReason::InKey;
        if (activity->in_boss) return WaitReason::InBoss;
        const bool live_upload_runs = !std::holds_alternative<live_upload_status::Off>(facts.status->live_upload);
        // With the live upload Off, unsent log data never holds the update back.
        if (live_upload_runs && !activity->sent_everything) return WaitReason::LogNotUploaded;
    }
    if (facts.older_logs_running) return WaitReason::OlderLogsRunning;
    if (facts.settings_open) return WaitReason::SettingsOpen;
    return std::nullopt;
}

}  // namespace corvane
