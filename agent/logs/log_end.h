// Where following a log from its end starts: after its last complete line,
// with the COMBAT_LOG_VERSION line that the log's reader needs ahead of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "agent/base/result.h"
#include "platform/read_file.h"

namespace corvane {

struct LogEnd {
    std::uint64_t position = 0;             // just after the last complete line
    std::optional<std::string> first_line;  // the last complete line holding "  COMBAT_LOG_VERSION", with its line feed
};

// A first line longer than this can't be sent ahead of a followed log (the
// processor takes at most this many bytes of it), so it isn't kept.
inline constexpr std::size_t first_line_limit = 4096;

// Reads the whole file once, line by line through an 8 KiB buffer; with a
// limit, only its first limit bytes (a line that runs past them isn't complete).
Result<LogEnd, platform::FileError> find_log_end(const platform::ReadFile& file,
                                                 std::uint64_t limit = UINT64_MAX);

}  // namespace corvane
