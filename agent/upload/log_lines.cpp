/*
 * Reads small pieces of a log file: the version line before a byte, the first line from offset 0,
 * and where the next line starts. Each call opens the file afresh and hands any read failure back
 * as a platform::FileError.
 */
#include "agent/upload/log_lines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "agent/logs/log_end.h"
#include "platform/read_file.h"

namespace corvane {

Result<std::optional<std::string>, platform::FileError> version_line_before(const std::filesystem::path& log,
                                                                            std::uint64_t before) {
    auto file = platform::ReadFile::open(log);
    if (!file) return fail(file.error());
    // The version line is whatever find_log_end reports as first_line up to `before`, which may be
    // none.
    auto end = find_log_end(*file, before);
    if (!end) return fail(end.error());
    return std::move(end->first_line);
}

Result<std::string, platform::FileError> first_line_of(const std::filesystem::path& log, std::uint64_t limit) {
    auto file = platform::ReadFile::open(log);
    if (!file) return fail(file.error());
    std::string bytes(static_cast<std::size_t>(limit), '\0');
    const auto read = file->read_at(0, bytes.data(), bytes.size());
    if (read.error) return fail(*read.error);
    bytes.resize(read.count);
    // With no '\n' among the bytes read, all of them are returned, so a log shorter than `limit`
    // gives what it has.
    if (const auto feed = bytes.find('\n'); feed != std::string::npos) bytes.resize(feed + 1);
    return bytes;
}

Result<std::uint64_t, platform::FileError> next_line_start(const std::filesystem::path& log, std::uint64_t at) {
    // Byte 0 is always a line start, so no read is needed.
    if (at == 0) return at;
    auto file = platform::ReadFile::open(log);
    if (!file) return fail(file.error());
    std::array<char, 65536> buffer;
    // The byte just before `at` is read alone first. For example, with at = 10 and byte 9 a '\n',
    // 10 is returned; otherwise 64 KiB chunks are scanned from `at` on.
    std::uint64_t offset = at - 1;
    for (bool first = true;; first = false) {
        const auto read = file->read_at(offset, buffer.data(), first ? 1 : buffer.size());
        if (read.error) return fail(*read.error);
        // A log shorter than `at` has nothing after it to look at.
        if (read.count == 0) return std::max(offset, at);
        if (first) {
            if (buffer[0] == '\n') return at;
        } else if (const void* feed = std::memchr(buffer.data(), '\n', read.count)) {
            return offset + static_cast<std::uint64_t>(static_cast<const char*>(feed) - buffer.data()) + 1;
        }
        offset += read.count;
    }
}

}  // namespace corvane
