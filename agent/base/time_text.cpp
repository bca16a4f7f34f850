/*
 * Formats wall-clock times and Unix seconds as UTC text and checks date strings with std::chrono's
 * calendar. civil splits a time into a day and a time of day, and both formatters work from that
 * split.
 */
#include "agent/base/time_text.h"

#include <fmt/format.h>

#include <chrono>

namespace corvane {

namespace {

struct Civil {
    std::chrono::year_month_day day;
    std::chrono::hh_mm_ss<std::chrono::seconds> time;
};

Civil civil(std::chrono::sys_seconds secs) {
    const auto days = std::chrono::floor<std::chrono::days>(secs);
    // Flooring to whole days keeps times before 1970 right: one second before the epoch gives
    // 1969-12-31 and 23:59:59.
    return {std::chrono::year_month_day{days}, std::chrono::hh_mm_ss{secs - days}};
}

Civil civil(WallTime time) { return civil(std::chrono::floor<std::chrono::seconds>(time)); }

std::string rfc3339_text(const Civil& c) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", int(c.day.year()), unsigned(c.day.month()),
                       unsigned(c.day.day()), c.time.hours().count(), c.time.minutes().count(),
                       c.time.seconds().count());
}

}  // namespace

std::string rfc3339_utc(WallTime time) { return rfc3339_text(civil(time)); }

std::string rfc3339_utc_of_unix_seconds(std::uint64_t seconds) {
    constexpr std::uint64_t year_10000 = 253402300800;  // 10000-01-01T00:00:00Z
    // From year 10000 on, a sentence with the raw seconds replaces the timestamp. Below that
    // bound, the cast to a signed count stays in range.
    if (seconds >= year_10000) return fmt::format("a time past the year 9999 ({} seconds after 1970)", seconds);
    return rfc3339_text(civil(std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(seconds)))));
}

std::string utc_date(WallTime time) {
    const auto c = civil(time);
    return fmt::format("{:04}-{:02}-{:02}", int(c.day.year()), unsigned(c.day.month()), unsigned(c.day.day()));
}

bool is_date(std::string_view text) {
    // Only YYYY-MM-DD with ASCII digits gets past this check. day.ok() then applies month lengths
    // and leap years: 2024-02-29 passes, while 2023-02-29 and 2024-13-01 fail.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    auto number = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                          std::chrono::month{unsigned(number(5, 2))},
                                          std::chrono::day{unsigned(number(8, 2))}};
    return day.ok();
}

std::uint64_t unix_seconds(WallTime time) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    // Times before 1970 give 0 instead of wrapping to a huge unsigned value.
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace corvane
