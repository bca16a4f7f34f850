// Lines of a log the live upload reads back from the file itself: the
// COMBAT_LOG_VERSION line a followed log is sent behind, and where the next
// line starts when a log is followed afresh from the middle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/base/result.h"
#include "platform/file_facts.h"

namespace corvane {

// The last complete line within the log's first `before` bytes that holds
// "  COMBAT_LOG_VERSION", with its line feed; nothing when there is none or
// it is too long to send ahead of the log.
Result<std::optional<std::string>, platform::FileError> version_line_before(const std::filesystem::path& log,
                                                                            std::uint64_t before);

// The log's first bytes up to and including its first line feed, at most
// `limit` of them.
Result<std::string, platform::FileError> first_line_of(const std::filesystem::path& log, std::uint64_t limit);

// Where the line after byte `at` starts: `at` itself when it is 0 or the byte
// before it is a line feed; else just after the next line feed; the end of
// the file when no line feed follows.
Result<std::uint64_t, platform::FileError> next_line_start(const std::filesystem::path& log, std::uint64_t at);

}  // namespace corvane
