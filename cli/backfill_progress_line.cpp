/*
 * Turns a BackfillProgress snapshot into figures and formats them as a redrawn bar or a plain
 * line. `progress_figures` derives bytes sent and total, the rate and time left, and the file
 * under way. The two line builders share the percent and the rate-and-time text, and differ only
 * in separators and the bar.
 */
#include "cli/backfill_progress_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "agent/base/byte_size.h"
#include "agent/base/text.h"

namespace corvane::cli {

namespace {

constexpr int bar_width = 24;

// Integer percent capped at 100, and 0 when the total is 0. For example, 350 of 1000 bytes gives
// 35.
int percent_of(const ProgressFigures& figures) {
    if (figures.total == 0) return 0;
    return int(std::min<std::uint64_t>(100, figures.sent * 100 / figures.total));
}

std::string time_text(std::int64_t seconds) {
    // Hours appear only from an hour up: 85 gives "1:25" and 3725 gives "1:02:05".
    if (seconds >= 3600) return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::string rate_and_left(const ProgressFigures& figures, std::string_view separator) {
    std::string text;
    // Each part appears only when its figure exists, each led by the separator, so an empty string
    // results before any rate is known.
    if (figures.rate) text += fmt::format("{}{}/s", separator, byte_size_text(std::uint64_t(*figures.rate)));
    if (figures.seconds_left) text += fmt::format("{}{} left", separator, time_text(*figures.seconds_left));
    return text;
}

}  // namespace

ProgressFigures progress_figures(const BackfillProgress& progress, std::uint64_t sent_at_start, Duration elapsed) {
    ProgressFigures figures;
    figures.sent = progress.sent_bytes();
    // The total never falls below what was sent, so the percent stays at or under 100 when the
    // plan's estimate runs short.
    figures.total = std::max(progress.planned_bytes(), figures.sent);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // No rate during the first second or before any new bytes move. For example, 100 MB sent over
    // 2 s gives 50 MB/s; with 300 MB to go that is 6 seconds left, rounded up.
    if (seconds >= 1 && figures.sent > sent_at_start) {
        figures.rate = double(figures.sent - sent_at_start) / seconds;
        figures.seconds_left = std::int64_t(std::ceil(double(figures.total - figures.sent) / *figures.rate));
    }
    // If several planned logs are Uploading, the last one in the plan is named.
    for (const auto& log : progress.plan) {
        if (std::holds_alternative<planned_log_state::Uploading>(log.state)) figures.current = path_text(log.path.filename());
    }
    return figures;
}

std::string progress_bar_line(const ProgressFigures& figures) {
    const int percent = percent_of(figures);
    // Filled cells scale the percent to the 24-cell bar: 35% gives 35*24/100 = 8 '#' and 16 '-'.
    const int filled = percent * bar_width / 100;
    return fmt::format("[{}{}] {:3}%  {} of {}{}{}{}", std::string(filled, '#'), std::string(bar_width - filled, '-'),
                       percent, byte_size_text(figures.sent), byte_size_text(figures.total),
                       rate_and_left(figures, "  "), figures.current.empty() ? "" : "  ", figures.current);
}

std::string progress_plain_line(const ProgressFigures& figures) {
    return fmt::format("progress: {}%, {} of {}{}{}{}", percent_of(figures), byte_size_text(figures.sent),
                       byte_size_text(figures.total), rate_and_left(figures, ", "),
                       figures.current.empty() ? "" : ": ", figures.current);
}

}  // namespace corvane::cli
