/*
 * Turns a Retry-After header into a wait: seconds_in reads a bare decimal count, and
 * retry_after_wait falls back to 60 s and clamps the result.
 */
#include "agent/api/retry_after.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "agent/base/text.h"

namespace corvane {

namespace {

constexpr std::uint64_t fallback_seconds = 60;

std::optional<std::uint64_t> seconds_in(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // A control byte other than tab, or any byte outside printable ASCII, makes the whole
        // value unreadable instead of being trimmed away.
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
    }
    value = trim(value);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t seconds = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // More seconds than anyone can wait: as long as is allowed.
        if (seconds > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::numeric_limits<std::uint64_t>::max();
        seconds = seconds * 10 + digit;
    }
    return seconds;
}

}  // namespace

Duration retry_after_wait(const std::optional<std::string>& header, Duration longest) {
    const std::uint64_t asked = (header ? seconds_in(*header) : std::nullopt).value_or(fallback_seconds);
    const auto longest_seconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(longest).count());
    // The upper bound is at least 1 s, so a longest under a second still waits 1 s, and a header
    // of "0" waits 1 s too.
    return std::chrono::seconds(std::clamp<std::uint64_t>(asked, 1, std::max<std::uint64_t>(1, longest_seconds)));
}

}  // namespace corvane
