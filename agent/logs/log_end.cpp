#include "agent/logs/log_end.h"

#include <array>
#include <cstring>
#include <string_view>

namespace corvane {

Result<LogEnd, platform::FileError> find_log_end(const platform::ReadFile& file) {
    static constexpr std::string_view marker = "  COMBAT_LOG_VERSION";
    std::array<char, 8192> buffer;
    LogEnd end;
    std::string line;  // the line being read, while it is short enough to keep
    bool line_too_long = false;
    std::uint64_t offset = 0;
    for (;;) {
        const auto read = file.read_at(offset, buffer.data(), buffer.size());
        if (read.error) return fail(*read.error);
        if (read.count == 0) break;
        const char* at = buffer.data();
        const char* const stop = at + read.count;
        while (at < stop) {
            const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at)));
            const char* const piece_end = feed != nullptr ? feed + 1 : stop;
            const std::size_t piece = static_cast<std::size_t>(piece_end - at);
            if (!line_too_long) {
                if (line.size() + piece > first_line_limit) {
                    line_too_long = true;
                    line.clear();
                } else {
                    line.append(at, piece);
                }
            }
            if (feed != nullptr) {
                if (!line_too_long && line.find(marker) != std::string::npos) end.first_line = line;
                line.clear();
                line_too_long = false;
                end.position = offset + static_cast<std::uint64_t>(piece_end - buffer.data());
            }
            at = piece_end;
        }
        offset += read.count;
    }
    return end;
}

}  // namespace corvane
