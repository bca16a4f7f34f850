/*
 * Pins the window's text helpers at their boundaries: byte sizes, time since an event, dates, log
 * counts, visibility wording and capitalisation.
 */
#include "agent/window/window_text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WindowText, SizesInDecimalMegabytesThenGigabytes) {
    // Sizes use decimal megabytes with one decimal place, rounded half up. 999,950,000 bytes would
    // round to 1000.0 MB, so it is shown as 1.0 GB instead, and there is no unit above GB.
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {0, "0.0 MB"},
        {49'999, "0.0 MB"},
        {50'000, "0.1 MB"},
        {1'000'000, "1.0 MB"},
        {12'345'678, "12.3 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1.0 GB"},
        {1'000'000'000, "1.0 GB"},
        {1'234'567'890, "1.2 GB"},
        {1'250'000'000, "1.3 GB"},
        {12'345'678'901'234, "12345.7 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(window_size_text(bytes), text) << bytes;
}

TEST(WindowText, TimeSinceAtEachBoundary) {
    const WallTime now = WallTime{} + std::chrono::hours(24 * 20000);
    // Each step changes exactly at its threshold, such as 59 to 60 seconds or 86399 to 86400. A
    // time in the future, such as -30 seconds, still reads "just now".
    const std::vector<std::pair<int, std::string>> cases{
        {-30, "just now"},         {0, "just now"},          {59, "just now"},        {60, "a minute ago"},
        {119, "a minute ago"},     {120, "2 minutes ago"},   {3599, "59 minutes ago"}, {3600, "an hour ago"},
        {7199, "an hour ago"},     {7200, "2 hours ago"},    {86399, "23 hours ago"}, {86400, "yesterday"},
        {172799, "yesterday"},     {172800, "2 days ago"},   {900000, "10 days ago"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(time_since_text(now - std::chrono::seconds(seconds), now), text) << seconds;
    }
}

TEST(WindowText, DatesCountsAndVisibility) {
    EXPECT_EQ(window_date_text(LogDate{2024, 1, 2}), "2 Jan 2024");
    EXPECT_EQ(window_date_text(LogDate{2026, 12, 31}), "31 Dec 2026");
    // A month outside 1 to 12 prints "?" instead of failing.
    EXPECT_EQ(window_date_text(LogDate{2026, 13, 1}), "1 ? 2026");
    EXPECT_EQ(window_date_text(LogDate{2026, 0, 1}), "1 ? 2026");
    // The string form is read as year-month-day.
    EXPECT_EQ(window_date_text("2026-08-18"), "18 Aug 2026");
    EXPECT_EQ(log_count_text(0), "0 logs");
    EXPECT_EQ(log_count_text(1), "1 log");
    EXPECT_EQ(log_count_text(2), "2 logs");
    // The label is capitalised for the picker, while the in-sentence form starts in lower case.
    EXPECT_EQ(visibility_label(Visibility::Party), "The players in each key");
    EXPECT_EQ(visibility_in_sentence(Visibility::Party), "the players in each key");
    EXPECT_EQ(visibility_in_sentence(Visibility::Private), "only me");
    EXPECT_EQ(visibility_in_sentence(Visibility::Public), "anyone signed in to Corvane");
    EXPECT_EQ(capitalised("the server said no"), "The server said no");
    // An empty string comes back empty.
    EXPECT_EQ(capitalised(""), "");
}

}  // namespace
}  // namespace corvane
