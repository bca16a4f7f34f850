// What the session pages read from a combat log as it grows.
#include "devserver/log_summary.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using devserver::BossFight;
using devserver::combat_log_arguments;
using devserver::KeyRun;
using devserver::LogSummary;

const std::string evening =
    "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n"
    "12/14/2026 20:15:01.000-5  ZONE_CHANGE,2660,\"Ara-Kara, City of Echoes\",23\r\n"
    "12/14/2026 20:15:05.000-5  CHALLENGE_MODE_START,\"Ara-Kara, City of Echoes\",2660,503,12,[10,147,9]\n"
    "12/14/2026 20:16:00.000-5  ENCOUNTER_START,2926,\"Avanoxx\",8,5,2660\n"
    "12/14/2026 20:17:00.000-5  ENCOUNTER_END,2926,\"Avanoxx\",8,5,0,60000\n"
    "12/14/2026 20:18:00.000-5  ENCOUNTER_START,2926,\"Avanoxx\",8,5,2660\n"
    "12/14/2026 20:19:35.000-5  ENCOUNTER_END,2926,\"Avanoxx\",8,5,1,95432\n"
    "12/14/2026 20:20:00.000-5  CHALLENGE_MODE_END,2660,0,0,0,0.000000,0.000000\n"
    "12/14/2026 20:20:05.000-5  CHALLENGE_MODE_START,\"Ara-Kara, City of Echoes\",2660,503,12,[10,147,9]\n"
    "12/14/2026 20:50:05.000-5  CHALLENGE_MODE_END,2660,1,12,1802330,331.5,2710.9\n"
    "12/14/2026 21:00:00.000-5  ENCOUNTER_START,2902,\"Ulgrax the Devourer\",16,20,2657\n";

TEST(LogSummary, ReadsTheHeaderZoneKeysAndBossFights) {
    LogSummary summary;
    summary.feed(evening);
    EXPECT_EQ(summary.lines(), 11u);
    EXPECT_EQ(summary.build(), "12.0.1");
    EXPECT_TRUE(summary.advanced());
    EXPECT_EQ(summary.zone(), "Ara-Kara, City of Echoes");

    ASSERT_EQ(summary.keys().size(), 2u);
    EXPECT_EQ(summary.keys()[0].result, KeyRun::Result::Abandoned);
    EXPECT_EQ(summary.keys()[1].zone, "Ara-Kara, City of Echoes");
    EXPECT_EQ(summary.keys()[1].level, "12");
    EXPECT_EQ(summary.keys()[1].started, "12/14/2026 20:20:05.000-5");
    EXPECT_EQ(summary.keys()[1].result, KeyRun::Result::Completed);
    EXPECT_EQ(summary.keys()[1].duration_ms, 1802330);

    ASSERT_EQ(summary.bosses().size(), 3u);
    EXPECT_EQ(summary.bosses()[0].result, BossFight::Result::Wiped);
    EXPECT_EQ(summary.bosses()[1].result, BossFight::Result::Killed);
    EXPECT_EQ(summary.bosses()[1].duration_ms, 95432);
    EXPECT_EQ(summary.bosses()[2].name, "Ulgrax the Devourer");
    EXPECT_EQ(summary.bosses()[2].difficulty, "Mythic");
    EXPECT_EQ(summary.bosses()[2].result, BossFight::Result::Running);
}

TEST(LogSummary, PiecesMaySplitLinesAnywhere) {
    for (const std::size_t size : {1u, 7u, 100u}) {
        LogSummary summary;
        for (std::size_t from = 0; from < evening.size(); from += size) summary.feed(evening.substr(from, size));
        EXPECT_EQ(summary.lines(), 11u) << size;
        EXPECT_EQ(summary.keys().size(), 2u) << size;
        EXPECT_EQ(summary.bosses().size(), 3u) << size;
    }
}

TEST(LogSummary, LongLinesAreCountedButNotRead) {
    LogSummary summary;
    const std::string long_start = "12/14/2026 20:16:00.000-5  ENCOUNTER_START,2926,\"" +
                                   std::string(LogSummary::line_limit, 'A') + "\",8,5,2660\n";
    summary.feed(long_start + "no time stamp here\n" + "12/14/2026 20:16:00.000-5  ZONE_CHANGE\n");
    EXPECT_EQ(summary.lines(), 3u);
    EXPECT_TRUE(summary.bosses().empty());
    EXPECT_FALSE(summary.zone());
}

TEST(LogSummary, ArgumentsKeepCommasInsideQuotes) {
    EXPECT_EQ(combat_log_arguments(R"(2661,"Cinderbrew, Meadery",23)"),
              (std::vector<std::string_view>{"2661", "Cinderbrew, Meadery", "23"}));
    EXPECT_EQ(combat_log_arguments(""), (std::vector<std::string_view>{""}));
    EXPECT_EQ(combat_log_arguments(R"("unclosed,1)"), (std::vector<std::string_view>{R"("unclosed,1)"}));
}

TEST(LogSummaries, ReadOnlyWhatAFileGainedSinceTheLastLook) {
    testing::TempDir dir;
    const auto path = dir / "log.txt";
    const std::size_t half = evening.find("ENCOUNTER_END");
    testing::write_file(path, evening.substr(0, half));
    devserver::LogSummaries summaries;
    EXPECT_EQ(summaries.summary(path).bosses().size(), 1u);
    testing::write_file(path, evening);
    const auto summary = summaries.summary(path);
    EXPECT_EQ(summary.lines(), 11u);
    EXPECT_EQ(summary.bosses().size(), 3u);
    EXPECT_EQ(summaries.summary(dir / "missing.txt").lines(), 0u);
}

}  // namespace
}  // namespace corvane
