// One log line: "2025-01-31T18:04:05Z message\n". Line breaks inside the
// message become spaces, so one call always writes exactly one line, and
// other control characters are replaced (see shown_text).
#pragma once

#include <string>
#include <string_view>

#include "agent/base/clock.h"

namespace corvane {

std::string format_log_line(WallTime time, std::string_view message);
// The same line without the time, for a reader that stamps each line itself
// (the journal of the service manager).
std::string format_unstamped_log_line(std::string_view message);

}  // namespace corvane
