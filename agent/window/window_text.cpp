/*
 * Formats counts, sizes, dates, elapsed times and visibility choices as the short English text the
 * settings window shows. Sizes use decimal units rounded to tenths, dates use the day, a short
 * month name and the year, and elapsed time falls into fixed bands from "just now" to days.
 */
#include "agent/window/window_text.h"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "agent/base/time_text.h"

namespace corvane {

std::string log_count_text(std::size_t count) {
    return count == 1 ? std::string("1 log") : fmt::format("{} logs", count);
}

std::string window_size_text(std::uint64_t bytes) {
    // Rounded in whole tenths first, so that 999.95 MB and over reads as gigabytes.
    const std::uint64_t tenths_of_mb = (bytes + 50'000) / 100'000;
    // For example, 1,234,567 bytes rounds to 12 tenths: "1.2 MB".
    if (tenths_of_mb < 10'000) return fmt::format("{}.{} MB", tenths_of_mb / 10, tenths_of_mb % 10);
    // For example, 999,960,000 bytes is 10,000 tenths of a megabyte, so it comes here and rounds
    // to 10 tenths of a gigabyte: "1.0 GB".
    const std::uint64_t tenths_of_gb = (bytes + 50'000'000) / 100'000'000;
    return fmt::format("{}.{} GB", tenths_of_gb / 10, tenths_of_gb % 10);
}

std::string window_date_text(LogDate date) {
    constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 shows as "?" instead of indexing past the table; the day and year
    // print unpadded.
    const char* month = date.month >= 1 && date.month <= 12 ? months[date.month - 1] : "?";
    return fmt::format("{} {} {}", date.day, month, date.year);
}

std::string window_date_text(std::string_view iso_date) {
    // Text that is_date rejects comes back unchanged. The lambda reads digits at fixed positions
    // (the year at 0, the month at 5, the day at 8), so "2024-01-02" gives "2 Jan 2024".
    if (!is_date(iso_date)) return std::string(iso_date);
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (char c : iso_date.substr(at, length)) value = value * 10 + (c - '0');
        return value;
    };
    return window_date_text(LogDate{number(0, 4), number(5, 2), number(8, 2)});
}

std::string time_since_text(WallTime then, WallTime now) {
    // A then at or after now counts as 0 seconds. Division truncates: 150 s gives "2 minutes ago",
    // 90,000 s gives "yesterday", and 200,000 s gives "2 days ago".
    const auto seconds = now > then ? std::chrono::duration_cast<std::chrono::seconds>(now - then).count() : 0;
    if (seconds < 60) return "just now";
    if (seconds < 120) return "a minute ago";
    if (seconds < 3600) return fmt::format("{} minutes ago", seconds / 60);
    if (seconds < 7200) return "an hour ago";
    if (seconds < 86400) return fmt::format("{} hours ago", seconds / 3600);
    if (seconds < 172800) return "yesterday";
    return fmt::format("{} days ago", seconds / 86400);
}

std::string visibility_label(Visibility visibility) {
    switch (visibility) {
        case Visibility::Party: return "The players in each key";
        case Visibility::Private: return "Only me";
        case Visibility::Public: return "Anyone signed in to Corvane";
    }
    return "";
}

std::string visibility_in_sentence(Visibility visibility) {
    std::string label = visibility_label(visibility);
    // Only the first byte changes. It goes through unsigned char so that bytes above 127 don't
    // reach tolower as negative values; "Only me" becomes "only me".
    label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[0])));
    return label;
}

std::string capitalised(std::string_view text) {
    std::string result(text);
    // Empty text comes back empty.
    if (!result.empty()) result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

}  // namespace corvane
