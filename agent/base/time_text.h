// The UTC text forms of wall time the agent writes: log stamps, dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "agent/base/clock.h"

namespace corvane {

// 2025-01-31T18:04:05Z: RFC 3339, UTC, whole seconds.
std::string rfc3339_utc(WallTime time);
// The same for a stored count of seconds since 1970-01-01 UTC, counted in
// seconds: the wall clock's nanoseconds end in April 2262, so a stored time
// never goes through it to be shown. Past the year 9999, which the form can't
// hold, "a time past the year 9999 (<seconds> seconds after 1970)".
std::string rfc3339_utc_of_unix_seconds(std::uint64_t seconds);

// 2026-08-18: the UTC day.
std::string utc_date(WallTime time);

// Whether text is a real calendar date written as 2026-08-18.
bool is_date(std::string_view text);

// Whole seconds since 1970-01-01 UTC, 0 for earlier times.
std::uint64_t unix_seconds(WallTime time);

}  // namespace corvane
