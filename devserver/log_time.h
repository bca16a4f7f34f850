// The time stamp at the start of a combat log line, as a point on one time
// line: "6/14/2025 18:03:13.665-4" (the year, then the UTC offset glued to
// the milliseconds, with no "+" for positive offsets: ".3771" is .377 s at
// UTC+1) and the older "12/21 20:42:43.578" with neither. Stamps with an
// offset are placed in UTC; stamps without one are taken as they stand, in a
// year of their own, so that the lines of one log still order and space out
// as they were written. Plain functions of their text; nothing fails but the
// parse, which says only that the text isn't a stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::devserver {

struct LogTime {
    std::int64_t utc_ms = 0;  // milliseconds since 1970 (see above for stamps without an offset)
    int offset_hours = 0;     // what the player's clock read: utc_ms + offset_hours
    // The player's clock, for labels.
    std::int64_t local_ms() const { return utc_ms + std::int64_t(offset_hours) * 3'600'000; }
};

std::optional<LogTime> parse_log_time(std::string_view stamp);

}  // namespace corvane::devserver
