/*
 * Supplies the text for each reason a file was passed over, and the totals the progress view
 * shows. note_text gives the longer wording for the service's log and window_text the shorter
 * wording for the player. The byte totals walk the plan and count each log by its current state,
 * so they change as the run moves logs from Waiting through Uploading to Uploaded.
 */
#include "agent/older_logs/backfill_progress.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/base/overloaded.h"

namespace corvane {

// Every enumerator returns inside the switch; the empty string after it is reached only for a
// value outside the enumerators.
std::string PassOverReason::note_text() const {
    switch (kind) {
        case PassOverKind::NotACombatLog: return "not a combat log (WoWCombatLog*.txt or .txt.gz)";
        case PassOverKind::ModifiedFolder: return "a Modified folder (logs edited by another tool)";
        case PassOverKind::BakCopy: return "a .bak copy";
        case PassOverKind::NoVersionLine: return "its first line isn't COMBAT_LOG_VERSION";
        case PassOverKind::Unreadable: return fmt::format("couldn't be read ({})", detail);
        case PassOverKind::Gone:
            return "isn't there any more (moved or deleted by another program, and not found in the archive folders "
                   "beside it)";
        case PassOverKind::UnreadableFolder: return fmt::format("a folder that couldn't be looked through ({})", detail);
        case PassOverKind::BeforeDate: return fmt::format("from before {}", detail);
        case PassOverKind::AlreadyUploaded: return "already uploaded whole from this computer";
        case PassOverKind::SameName: return fmt::format("the same name as {} (uploaded instead)", detail);
        case PassOverKind::RecentlyWritten:
            return "written to in the last few minutes (the game's current log: the live upload covers it)";
        case PassOverKind::AlreadyInSession: return "already in this backfill session";
        case PassOverKind::RefusedByProcessor: return fmt::format("refused by the processor ({})", detail);
    }
    return "";
}

// Only BeforeDate shows its detail here; error texts and paths appear only in note_text.
std::string PassOverReason::window_text() const {
    switch (kind) {
        case PassOverKind::NotACombatLog: return "not a combat log";
        case PassOverKind::ModifiedFolder: return "a folder of logs edited by another tool";
        case PassOverKind::BakCopy: return "a .bak copy";
        case PassOverKind::NoVersionLine: return "not a combat log (it doesn't start as the game's logs do)";
        case PassOverKind::Unreadable: return "it couldn't be read";
        case PassOverKind::Gone: return "it was moved or deleted by another program";
        case PassOverKind::UnreadableFolder: return "a folder that couldn't be looked through";
        case PassOverKind::BeforeDate: return fmt::format("from before {}", detail);
        case PassOverKind::AlreadyUploaded: return "already uploaded from this computer";
        case PassOverKind::SameName: return "a copy of another log being uploaded";
        case PassOverKind::RecentlyWritten: return "the game is writing it (it goes up live)";
        case PassOverKind::AlreadyInSession: return "already uploaded";
        case PassOverKind::RefusedByProcessor: return "Corvane couldn't take it";
    }
    return "";
}

// Planning, Starting and Running count as running; every other status counts as not running.
bool is_running(const BackfillStatus& status) {
    return std::holds_alternative<backfill_status::Planning>(status) ||
           std::holds_alternative<backfill_status::Starting>(status) ||
           std::holds_alternative<backfill_status::Running>(status);
}

std::size_t BackfillProgress::uploaded_count() const {
    return std::count_if(plan.begin(), plan.end(), [](const PlannedLog& log) {
        return std::holds_alternative<planned_log_state::Uploaded>(log.state);
    });
}

// Adds the bytes recorded when each upload finished, which may differ from the size on disk.
std::uint64_t BackfillProgress::uploaded_bytes() const {
    std::uint64_t bytes = 0;
    for (const auto& log : plan) {
        if (const auto* up = std::get_if<planned_log_state::Uploaded>(&log.state)) bytes += up->bytes;
    }
    return bytes;
}

// Waiting and passed-over logs add nothing, an uploading log adds what has been sent so far, and
// an uploaded log adds its recorded bytes. Example: one log uploaded at 500 bytes plus one
// uploading with 200 sent gives 700.
std::uint64_t BackfillProgress::sent_bytes() const {
    std::uint64_t bytes = 0;
    for (const auto& log : plan) {
        std::visit(Overloaded{[](const planned_log_state::Waiting&) {},
                              [&](const planned_log_state::Uploading& s) { bytes += s.sent; },
                              [&](const planned_log_state::Uploaded& s) { bytes += s.bytes; },
                              [&](const planned_log_state::PassedOver&) { bytes += 0; }},
                   log.state);
    }
    return bytes;
}

// Uploaded logs count their recorded bytes, waiting and uploading logs their size on disk, and
// passed-over logs nothing. Continuing the example, if the uploading log is 1000 bytes on disk,
// the total is 1500.
std::uint64_t BackfillProgress::planned_bytes() const {
    std::uint64_t bytes = 0;
    for (const auto& log : plan) {
        if (const auto* up = std::get_if<planned_log_state::Uploaded>(&log.state)) {
            bytes += up->bytes;
        } else if (!std::holds_alternative<planned_log_state::PassedOver>(log.state)) {
            bytes += log.size;
        }
    }
    return bytes;
}

// Returns the first entry whose path is exactly this one, compared without resolving to a
// canonical path. The pointer points into plan and is valid only while plan is not resized.
PlannedLog* BackfillProgress::entry(const std::filesystem::path& path) {
    const auto found = std::find_if(plan.begin(), plan.end(), [&](const PlannedLog& log) { return log.path == path; });
    return found == plan.end() ? nullptr : &*found;
}

}  // namespace corvane
