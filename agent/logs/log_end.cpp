#include "agent/logs/log_end.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace corvane {

namespace {

constexpr std::string_view marker = "  COMBAT_LOG_VERSION";

// Looks for the marker in a line too long to keep, piece by piece, keeping
// only enough of each piece to find a marker that spans two.
class LongLineScan {
public:
    void start(std::string_view kept) {
        found_ = false;
        carry_.clear();
        add(kept);
    }
    void add(std::string_view piece) {
        if (found_) return;
        std::string joined = carry_;
        joined.append(piece.substr(0, marker.size()));
        found_ = joined.find(marker) != std::string::npos || piece.find(marker) != std::string_view::npos;
        joined = carry_;
        joined.append(piece.substr(piece.size() > marker.size() ? piece.size() - marker.size() : 0));
        carry_ = joined.substr(joined.size() > marker.size() ? joined.size() - marker.size() : 0);
    }
    bool found() const { return found_; }

private:
    std::string carry_;
    bool found_ = false;
};

}  // namespace

Result<LogEnd, platform::FileError> find_log_end(const platform::ReadFile& file, std::uint64_t limit) {
    std::array<char, 8192> buffer;
    LogEnd end;
    std::string version_line;  // the last one seen, when it was short enough to keep
    bool version_line_kept = false;
    std::string line;  // the line being read, while it is short enough to keep
    bool line_too_long = false;
    LongLineScan long_line;
    std::uint64_t offset = 0;
    while (offset < limit) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - offset));
        const auto read = file.read_at(offset, buffer.data(), wanted);
        if (read.error) return fail(*read.error);
        if (read.count == 0) break;
        const char* at = buffer.data();
        const char* const stop = at + read.count;
        while (at < stop) {
            const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at)));
            const char* const piece_end = feed != nullptr ? feed + 1 : stop;
            const std::string_view piece(at, static_cast<std::size_t>(piece_end - at));
            if (line_too_long) {
                long_line.add(piece);
            } else if (line.size() + piece.size() > first_line_limit) {
                line_too_long = true;
                long_line.start(line);
                long_line.add(piece);
                line.clear();
            } else {
                line.append(piece);
            }
            if (feed != nullptr) {
                // The last version line decides, even one too long to keep.
                if (line_too_long ? long_line.found() : line.find(marker) != std::string::npos) {
                    version_line_kept = !line_too_long;
                    if (version_line_kept) version_line = line;
                }
                line.clear();
                line_too_long = false;
                end.position = offset + static_cast<std::uint64_t>(piece_end - buffer.data());
            }
            at = piece_end;
        }
        offset += read.count;
    }
    if (version_line_kept) end.first_line = std::move(version_line);
    return end;
}

}  // namespace corvane
