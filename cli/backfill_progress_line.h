// How a foreground upload of older logs shows its progress: a bar redrawn
// over one line on a terminal, or a plain line now and then otherwise. The
// rate and the time left come from the bytes sent since the command started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "agent/base/clock.h"
#include "agent/older_logs/backfill_progress.h"

namespace corvane::cli {

struct ProgressFigures {
    std::uint64_t sent = 0;
    std::uint64_t total = 0;                // an estimate while gzip logs are to go
    std::optional<double> rate;             // bytes per second
    std::optional<std::int64_t> seconds_left;
    std::string current;                    // the file under way, or empty
};

ProgressFigures progress_figures(const BackfillProgress& progress, std::uint64_t sent_at_start, Duration elapsed);
// "[#######-------------]  35%  1.20 GB of 3.40 GB  85.0 MB/s  0:26 left  WoWCombatLog.txt"
std::string progress_bar_line(const ProgressFigures& figures);
// "progress: 35%, 1.20 GB of 3.40 GB, 85.0 MB/s, 0:26 left: WoWCombatLog.txt"
std::string progress_plain_line(const ProgressFigures& figures);

}  // namespace corvane::cli
