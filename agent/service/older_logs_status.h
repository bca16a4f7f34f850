// The older-logs group of the service's status: the listing, whether a run
// elsewhere on the computer holds backfill.lock, the stopped run that can be
// carried on, and the progress of the run that runs or ran last.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agent/older_logs/backfill_files.h"
#include "agent/older_logs/backfill_progress.h"
#include "agent/older_logs/older_logs_listing.h"

namespace corvane {

struct OlderLogsStatus {
    bool listed = false;  // a listing exists
    std::vector<OlderLog> listing;
    std::optional<std::string> season_start;
    bool another_running = false;
    std::optional<CarryOnOffer> carry_on;
    std::optional<BackfillProgress> run;  // without its notes
    bool operator==(const OlderLogsStatus&) const = default;
};

// Equal apart from the bytes sent of the files under way.
bool older_logs_equal_ignoring_progress(const OlderLogsStatus& a, const OlderLogsStatus& b);

}  // namespace corvane
