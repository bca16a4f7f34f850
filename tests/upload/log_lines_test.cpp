// Lines read back from a log: the version line before a byte, and where the
// next line starts.
#include "agent/upload/log_lines.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

const std::string header = "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n";
const std::string zone = "12/14/2026 20:16:00.000-5  ZONE_CHANGE,2661,\"Cinderbrew Meadery\",8\n";
const std::string header2 = "12/14/2026 21:00:00.000-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n";

TEST(LogLines, TheVersionLineIsTheLastCompleteOneBeforeTheByte) {
    testing::TempDir dir;
    const auto log = dir / "WoWCombatLog.txt";
    testing::write_file(log, header + zone + header2 + zone);
    EXPECT_EQ(version_line_before(log, 0).value(), std::nullopt);
    EXPECT_EQ(version_line_before(log, header.size() - 1).value(), std::nullopt);
    EXPECT_EQ(version_line_before(log, header.size()).value(), header);
    // The second version line isn't complete within the bytes before.
    EXPECT_EQ(version_line_before(log, header.size() + zone.size() + header2.size() - 1).value(), header);
    EXPECT_EQ(version_line_before(log, header.size() + zone.size() + header2.size()).value(), header2);
    EXPECT_EQ(version_line_before(log, 1 << 20).value(), header2);
    EXPECT_TRUE(version_line_before(dir / "missing.txt", 100).error().gone());
}

TEST(LogLines, TheNextLineStartsAfterTheNextLineFeed) {
    testing::TempDir dir;
    const auto log = dir / "WoWCombatLog.txt";
    testing::write_file(log, header + zone + "partial");
    const std::uint64_t second = header.size();
    const std::uint64_t third = header.size() + zone.size();
    EXPECT_EQ(next_line_start(log, 0).value(), 0u);
    EXPECT_EQ(next_line_start(log, second).value(), second);
    EXPECT_EQ(next_line_start(log, 1).value(), second);
    EXPECT_EQ(next_line_start(log, second + 1).value(), third);
    // No line feed follows: the end of the file.
    EXPECT_EQ(next_line_start(log, third + 2).value(), third + 7);
    EXPECT_EQ(next_line_start(log, third + 100).value(), third + 100);
    // Lines longer than one read.
    testing::write_file(log, std::string(200000, 'x') + "\nnext");
    EXPECT_EQ(next_line_start(log, 5).value(), 200001u);
}

}  // namespace
}  // namespace corvane
