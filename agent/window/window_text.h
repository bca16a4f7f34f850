// The settings window's text forms: counts of logs, sizes, dates, times
// since, and who can see an upload's keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "agent/base/clock.h"
#include "agent/logs/log_names.h"
#include "agent/logs/visibility.h"

namespace corvane {

// "1 log", "3 logs"
std::string log_count_text(std::size_t count);
// Decimal megabytes with one decimal, from 1000 MB on gigabytes: "12.3 MB", "1.2 GB".
std::string window_size_text(std::uint64_t bytes);
// "2 Jan 2024"
std::string window_date_text(LogDate date);
// A "2024-01-02" date in the window's form; the text itself when it isn't one.
std::string window_date_text(std::string_view iso_date);
// "just now", "a minute ago", "5 minutes ago", ..., "3 days ago".
std::string time_since_text(WallTime then, WallTime now);
// "The players in each key", "Only me", "Anyone signed in to Corvane".
std::string visibility_label(Visibility visibility);
// The label inside a sentence: its first letter lower-cased.
std::string visibility_in_sentence(Visibility visibility);
// The first letter upper-cased (ASCII only; other text is left as it is).
std::string capitalised(std::string_view text);

}  // namespace corvane
