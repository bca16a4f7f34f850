/*
 * Classifies combat log file names and reads the game's MMDDYY_HHMMSS stamp out of them, turning
 * it into seconds since 1970 and a calendar date; log_time falls back to the last-write time when
 * the name holds none. Only text is examined.
 */
#include "agent/logs/log_names.h"

#include <fmt/format.h>

#include <chrono>

#include "agent/base/text.h"

namespace corvane {

namespace {

// Exactly two ASCII digits parse; "7" or "1a" give nullopt.
std::optional<int> two_digits(std::string_view text) {
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return std::nullopt;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// Floors to whole days, so negative seconds land on the earlier day: -1 gives 1969-12-31.
LogDate date_of(std::int64_t seconds) {
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    const std::chrono::year_month_day ymd(days);
    return LogDate{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

}  // namespace

LogNameClass classify_log_name(std::string_view file_name) {
    const std::string lower = to_lower_ascii(file_name);
    if (lower.find("wowcombatlog") == std::string::npos) return LogNameClass::Other;
    // A name ending ".txt.bak" is Bak, since .bak is tested first.
    if (lower.ends_with(".bak")) return LogNameClass::Bak;
    if (lower.ends_with(".txt")) return LogNameClass::Plain;
    if (lower.ends_with(".txt.gz")) return LogNameClass::Gzip;
    return LogNameClass::Other;
}

std::string date_text(LogDate date) { return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day); }

std::optional<LogTime> time_from_name(std::string_view file_name) {
    constexpr std::string_view marker = "WoWCombatLog-";
    const auto at = file_name.find(marker);
    // Needs all 13 characters of "MMDDYY_HHMMSS" after the marker, which is matched
    // case-sensitively, unlike in classify_log_name.
    if (at == std::string_view::npos || file_name.size() < at + marker.size() + 13) return std::nullopt;
    const std::string_view stamp = file_name.substr(at + marker.size(), 13);
    if (stamp[6] != '_') return std::nullopt;
    const auto month = two_digits(stamp.substr(0, 2));
    const auto day = two_digits(stamp.substr(2, 2));
    const auto year = two_digits(stamp.substr(4, 2));
    const auto hour = two_digits(stamp.substr(7, 2));
    const auto minute = two_digits(stamp.substr(9, 2));
    const auto second = two_digits(stamp.substr(11, 2));
    if (!month || !day || !year || !hour || !minute || !second) return std::nullopt;
    // Two-digit years map to 2000-2099; ymd.ok() then rejects impossible dates such as month 02,
    // day 30.
    const std::chrono::year_month_day ymd{std::chrono::year(2000 + *year), std::chrono::month(unsigned(*month)),
                                          std::chrono::day(unsigned(*day))};
    if (!ymd.ok() || *hour >= 24 || *minute >= 60 || *second >= 60) return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
    // Example: "010224_000000" is 2024-01-02, day 19724 since 1970, giving 19724 × 86400 =
    // 1704153600 seconds.
    return LogTime{days * 86400 + *hour * 3600 + *minute * 60 + *second, LogDate{2000 + *year, *month, *day}};
}

bool named_well_before(std::string_view file_name, std::int64_t other_seconds) {
    const auto named = time_from_name(file_name);
    // False when the name has no readable stamp, and false when it is at most name_margin_seconds
    // earlier.
    return named && other_seconds - named->seconds > name_margin_seconds;
}

LogTime log_time(std::string_view file_name, std::optional<WallTime> modified) {
    if (auto from_name = time_from_name(file_name)) return *from_name;
    if (!modified) return LogTime{};
    // Floors to whole seconds, so times before 1970 round down rather than toward zero.
    const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(modified->time_since_epoch()).count();
    return LogTime{seconds, date_of(seconds)};
}

std::string without_gz(std::string_view file_name) {
    // Case-insensitive: ".GZ" is removed too.
    if (file_name.size() >= 3 && to_lower_ascii(file_name.substr(file_name.size() - 3)) == ".gz") {
        return std::string(file_name.substr(0, file_name.size() - 3));
    }
    return std::string(file_name);
}

}  // namespace corvane
