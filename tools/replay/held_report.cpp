#include "tools/replay/held_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/base/byte_size.h"
#include "agent/base/text.h"

namespace corvane::replay {

namespace {

std::uintmax_t size_or_nothing(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

std::string held_line(const std::filesystem::path& log, const std::filesystem::path& devserver_data) {
    // A log can go up in more than one session (a new one after a long
    // break): the copy that holds the most is the one the upload is at.
    std::uintmax_t held = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator session(devserver_data / "sessions", error), end; !error && session != end;
         session.increment(error)) {
        held = std::max(held, size_or_nothing(session->path() / log.filename()));
    }
    return fmt::format("{}: the game wrote {}, the processor holds {}", path_text(log.filename()),
                       byte_size_text(size_or_nothing(log)), byte_size_text(held));
}

}  // namespace corvane::replay
