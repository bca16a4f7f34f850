/*
 * Turns a combat log stamp into milliseconds on one time line, using the "/" after the day to tell
 * whether a year is present. The parse steps a cursor through the text with the two readers below.
 * Each reader moves the cursor only when it succeeds. Any text that is not a whole stamp gives
 * nullopt.
 */
#include "devserver/log_time.h"

#include <charconv>
#include <chrono>

namespace corvane::devserver {

namespace {

// Old stamps carry no year: a leap year, so that 2/29 reads.
constexpr int year_of_old_stamps = 2000;

// Reads digits into value and steps past them; false when there are none.
template <class Number>
bool read_number(const char*& at, const char* end, Number& value) {
    // from_chars stops at the first non-digit, so "14/2025" reads 14 and leaves the cursor on the
    // "/".
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == at) return false;
    at = next;
    return true;
}

// On a mismatch the cursor stays put, so the caller can try another character at the same place.
bool read_char(const char*& at, const char* end, char wanted) {
    if (at == end || *at != wanted) return false;
    ++at;
    return true;
}

}  // namespace

std::optional<LogTime> parse_log_time(std::string_view stamp) {
    const char* at = stamp.data();
    const char* end = stamp.data() + stamp.size();
    unsigned month = 0, day = 0;
    int year = year_of_old_stamps;
    int hour = 0, minute = 0, second = 0;
    if (!read_number(at, end, month) || !read_char(at, end, '/') || !read_number(at, end, day)) return std::nullopt;
    // A second "/" means a year follows; otherwise the cursor still points at the space and the
    // year stays 2000.
    if (read_char(at, end, '/') && !read_number(at, end, year)) return std::nullopt;
    if (!read_char(at, end, ' ') || !read_number(at, end, hour) || !read_char(at, end, ':') ||
        !read_number(at, end, minute) || !read_char(at, end, ':') || !read_number(at, end, second) ||
        !read_char(at, end, '.')) {
        return std::nullopt;
    }
    // Always three digits of milliseconds; whatever follows is the offset.
    if (end - at < 3) return std::nullopt;
    int milli = 0;
    // Exactly three characters must parse, so ".3771" gives 377 ms and leaves "1" as the offset.
    if (std::from_chars(at, at + 3, milli).ptr != at + 3) return std::nullopt;
    at += 3;
    int offset = 0;
    if (at != end) {
        const auto [next, error] = std::from_chars(at, end, offset);
        // The offset must run to the end of the text and lie between -12 and 14 hours.
        if (error != std::errc() || next != end || offset < -12 || offset > 14) return std::nullopt;
    }
    // Only upper bounds are checked here, and second 60 is let through.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // Rejects impossible dates such as 6/31 or 2/29/2025; year 2000 keeps 2/29 valid for stamps
    // without a year.
    if (!date.ok()) return std::nullopt;
    const auto local = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(milli);
    const std::int64_t local_ms = local.time_since_epoch() / milliseconds(1);
    // Subtracting the offset gives UTC: for "18:03:13.665-4", the offset -4 adds four hours to the
    // local reading.
    return LogTime{local_ms - std::int64_t(offset) * 3'600'000, offset};
}

}  // namespace corvane::devserver
