// What a file's name says about it as an older log: whether it is a combat
// log (plain or gzip), a .bak copy or something else, and the date and time
// the game wrote into it. Pure text work, no file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/clock.h"

namespace corvane {

enum class LogNameClass { Plain, Gzip, Bak, Other };

// The name, lower-cased, must hold "wowcombatlog"; then ".bak", ".txt" or
// ".txt.gz" at its end decides.
LogNameClass classify_log_name(std::string_view file_name);
inline bool is_log_class(LogNameClass c) { return c == LogNameClass::Plain || c == LogNameClass::Gzip; }

struct LogDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    auto operator<=>(const LogDate&) const = default;
};

// "2024-01-02"
std::string date_text(LogDate date);

// When a log was played: seconds from 1970 as if the game's local time were
// UTC, and that day.
struct LogTime {
    std::int64_t seconds = 0;
    LogDate date;
    bool operator==(const LogTime&) const = default;
};

// From "WoWCombatLog-MMDDYY_HHMMSS" inside the name, when every part is in range.
std::optional<LogTime> time_from_name(std::string_view file_name);

// The game names a log after the local time it began it: a name earlier than
// another log's by more than any change of time zone is an older log's,
// whatever its file times say (a copy made without them is written now).
inline constexpr std::int64_t name_margin_seconds = 26 * 3600;
bool named_well_before(std::string_view file_name, std::int64_t other_seconds);
// From the name, else the last-write time; 1970-01-01 when neither is known.
LogTime log_time(std::string_view file_name, std::optional<WallTime> modified);

// The file name without a final ".gz".
std::string without_gz(std::string_view file_name);

}  // namespace corvane
