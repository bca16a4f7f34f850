#include "agent/base/time_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

WallTime at(std::int64_t unix_seconds, std::int64_t extra_ms = 0) {
    return WallTime{} + std::chrono::seconds(unix_seconds) + std::chrono::milliseconds(extra_ms);
}

TEST(TimeText, WritesUtcToTheSecond) {
    EXPECT_EQ(rfc3339_utc(at(1738346645, 999)), "2025-01-31T18:04:05Z");
    EXPECT_EQ(rfc3339_utc(at(0)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utc_date(at(1787011200 + 86399)), "2026-08-18");
}

// A stored count of seconds is shown as it is, also past the wall clock's end
// in April 2262; past the year 9999, which the form can't hold, it says so.
TEST(TimeText, StoredSecondsAreShownAsStoredOrSaidOutOfRange) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {0, "1970-01-01T00:00:00Z"},
        {1787011200, "2026-08-18T00:00:00Z"},
        {1787011200 + 86399, "2026-08-18T23:59:59Z"},
        {9223372036, "2262-04-11T23:47:16Z"},  // the wall clock's last second
        {9223372037, "2262-04-11T23:47:17Z"},
        {9223372800, "2262-04-12T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "a time past the year 9999 (253402300800 seconds after 1970)"},
        {18446744073709551615ull, "a time past the year 9999 (18446744073709551615 seconds after 1970)"},
    };
    for (const auto& [seconds, shown] : cases) EXPECT_EQ(rfc3339_utc_of_unix_seconds(seconds), shown) << seconds;
}

// A file's stamp in seconds and nanoseconds: exact within the wall clock's
// range, held at its ends outside it.
TEST(TimeText, FileStampsHoldAtTheClocksEnds) {
    using std::chrono::nanoseconds;
    EXPECT_EQ(wall_time_of_unix_stamp(0, 0), WallTime{});
    EXPECT_EQ(wall_time_of_unix_stamp(1787011200, 123), at(1787011200) + nanoseconds(123));
    EXPECT_EQ(wall_time_of_unix_stamp(-1, 500000000), WallTime{} - nanoseconds(500000000));
    EXPECT_EQ(wall_time_of_unix_stamp(9223372036, 854775807), WallTime::max());
    EXPECT_EQ(wall_time_of_unix_stamp(9223372036, 854775808), WallTime::max());
    EXPECT_EQ(wall_time_of_unix_stamp(253402300800, 0), WallTime::max());
    EXPECT_EQ(wall_time_of_unix_stamp(-62135596800, 0), WallTime::min());
    EXPECT_LT(wall_time_of_unix_stamp(-9223372035, 0), at(-9223372034));
}

TEST(TimeText, ReadsOnlyRealDates) {
    for (const char* good : {"2026-08-18", "2024-02-29", "1999-12-31"}) EXPECT_TRUE(is_date(good)) << good;
    for (const char* bad : {"2026-02-29", "2026-8-18", "2026-13-01", "2026-08-18T00:00:00Z", "20260818", "abcd-ef-gh", ""}) {
        EXPECT_FALSE(is_date(bad)) << bad;
    }
}

TEST(TimeText, SecondsBeforeTheEpochAreZero) {
    EXPECT_EQ(unix_seconds(at(-5)), 0u);
    EXPECT_EQ(unix_seconds(at(1738346645, 999)), 1738346645u);
}

// Stored times and server durations too large for the clocks hold at their end
// rather than wrapping round into the past (the year 10000 once printed as 1816).
TEST(TimeText, TimesTooLargeForTheClockHoldAtItsEnd) {
    EXPECT_EQ(rfc3339_utc(wall_time_of_unix_seconds(1738346645)), "2025-01-31T18:04:05Z");
    for (const std::uint64_t huge : {253402300800ull, 18446744073709551615ull}) {
        EXPECT_EQ(wall_time_of_unix_seconds(huge), WallTime::max()) << huge;
        EXPECT_GT(rfc3339_utc(wall_time_of_unix_seconds(huge)), "2262") << huge;
    }
    EXPECT_EQ(whole_seconds(5), Duration(std::chrono::seconds(5)));
    EXPECT_EQ(whole_seconds(10000000000ull), Duration::max());
    const Instant now = Instant{} + std::chrono::hours(1000);
    EXPECT_EQ(later(now, std::chrono::seconds(1)), now + std::chrono::seconds(1));
    EXPECT_EQ(later(now, Duration::max()), Instant::max());
    EXPECT_EQ(saturating_sum(Duration::max() - std::chrono::seconds(1), std::chrono::seconds(5)), Duration::max());
}

}  // namespace
}  // namespace corvane
