#include "agent/base/time_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane
