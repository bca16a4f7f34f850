// The UTC text forms of wall time the agent writes: log stamps, dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "agent/base/clock.h"

namespace corvane {

// 2025-01-31T18:04:05Z: RFC 3339, UTC, whole seconds.
std::string rfc3339_utc(WallTime time);

// 2026-08-18: the UTC day.
std::string utc_date(WallTime time);

// Whether text is a real calendar date written as 2026-08-18.
bool is_date(std::string_view text);

// Whole seconds since 1970-01-01 UTC, 0 for earlier times.
std::uint64_t unix_seconds(WallTime time);

}  // namespace corvane
