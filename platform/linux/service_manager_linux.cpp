// systemd through libsystemd: sd_notify to the socket in NOTIFY_SOCKET, and
// the watchdog's limit from WATCHDOG_USEC when WATCHDOG_PID names this process.
#include "platform/service_manager.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "platform/files.h"

namespace corvane::platform {

// sd_notify with 0 keeps NOTIFY_SOCKET in the environment. It returns a negative error number on
// failure, 0 when no socket is named and a positive value when the notice is sent, so the sign
// picks an error, false or true.
Result<bool> notify_service_manager(std::string_view notice) {
    // The copy gives sd_notify a NUL-terminated text, which a string_view need not be.
    const int sent = sd_notify(0, std::string(notice).c_str());
    if (sent < 0) return fail_text(fmt::format("can't tell the service manager: {}", error_text(-sent)));
    return sent > 0;
}

std::optional<std::chrono::microseconds> service_watchdog_limit() {
    std::uint64_t limit = 0;
    // sd_watchdog_enabled is positive only when WATCHDOG_USEC is set and WATCHDOG_PID, if given,
    // is this process; a zero limit also counts as no watchdog.
    if (sd_watchdog_enabled(0, &limit) <= 0 || limit == 0) return std::nullopt;
    return std::chrono::microseconds(limit);
}

namespace {

// "DEVICE:INODE", both decimal, nothing else.
std::optional<std::pair<std::uint64_t, std::uint64_t>> stream_identity(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Each part must be non-empty and read whole by from_chars: "8:1234" gives device 8 and inode
    // 1234, while "8:", "-1:5", "8:5x" and "8:5:6" (whose second part "5:6" isn't read whole) give
    // nothing.
    const auto number = [](std::string_view part, std::uint64_t& value) {
        if (part.empty()) return false;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        return error == std::errc{} && end == part.data() + part.size();
    };
    if (!number(text.substr(0, colon), device) || !number(text.substr(colon + 1), inode)) return std::nullopt;
    return std::pair{device, inode};
}

}  // namespace

bool stream_goes_to_journal(StandardStream stream, const EnvLookup& env) {
    const auto named = env("JOURNAL_STREAM");
    if (!named) return false;
    const auto identity = stream_identity(*named);
    if (!identity) return false;
    struct stat facts {};
    // fstat asks about the descriptor itself, so a stream the start command redirected has another
    // device or inode and fails the comparison.
    if (fstat(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO, &facts) != 0) return false;
    // st_dev and st_ino differ in type by system, so both are widened before comparing.
    return static_cast<std::uint64_t>(facts.st_dev) == identity->first &&
           static_cast<std::uint64_t>(facts.st_ino) == identity->second;
}

}  // namespace corvane::platform
