// What the session pages read from a combat log as it grows.
#include "devserver/log_summary.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using devserver::BossFight;
using devserver::combat_log_arguments;
using devserver::KeyRun;
using devserver::LogSummary;
using devserver::parse_log_time;

// 2026-12-15T01:15:00Z, which the evening's stamps read as 20:15 at UTC-5.
constexpr std::int64_t evening_start_utc_ms = 1'797'297'300'000;

// Eleven lines, one ending in \r\n: the first key ends at once with an empty end, then one key is
// completed, one boss fight is wiped then killed, and a last fight starts but never ends.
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
    // The build and advanced-logging flag come from the header line, and the zone from the
    // ZONE_CHANGE line despite its trailing \r.
    LogSummary summary;
    summary.feed(evening);
    EXPECT_EQ(summary.lines(), 11u);
    EXPECT_EQ(summary.build(), "12.0.1");
    EXPECT_TRUE(summary.advanced());
    EXPECT_EQ(summary.zone(), "Ara-Kara, City of Echoes");

    ASSERT_EQ(summary.keys().size(), 2u);
    // A CHALLENGE_MODE_END with all-zero fields counts as abandoned; the second one reports the
    // key's own duration, 1802330 ms.
    EXPECT_EQ(summary.keys()[0].result, KeyRun::Result::Abandoned);
    EXPECT_EQ(summary.keys()[1].zone, "Ara-Kara, City of Echoes");
    EXPECT_EQ(summary.keys()[1].level, "12");
    EXPECT_EQ(summary.keys()[1].started, "12/14/2026 20:20:05.000-5");
    EXPECT_EQ(summary.keys()[1].result, KeyRun::Result::Completed);
    EXPECT_EQ(summary.keys()[1].duration_ms, 1802330);

    ASSERT_EQ(summary.bosses().size(), 3u);
    // An ENCOUNTER_END's success field picks wiped or killed, and a start with no end stays
    // running.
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
        // Feeding 1, 7 or 100 bytes at a time must give the same counts as one feed, so partial
        // lines are held until their newline arrives.
        for (std::size_t from = 0; from < evening.size(); from += size) summary.feed(evening.substr(from, size));
        EXPECT_EQ(summary.lines(), 11u) << size;
        EXPECT_EQ(summary.keys().size(), 2u) << size;
        EXPECT_EQ(summary.bosses().size(), 3u) << size;
    }
}

TEST(LogSummary, LongLinesAreCountedButNotRead) {
    LogSummary summary;
    // A line longer than line_limit is counted but never parsed, so its boss fight is not
    // recorded.
    const std::string long_start = "12/14/2026 20:16:00.000-5  ENCOUNTER_START,2926,\"" +
                                   std::string(LogSummary::line_limit, 'A') + "\",8,5,2660\n";
    // A line without a time stamp, and a ZONE_CHANGE with no arguments, are counted as lines yet
    // leave the zone unset.
    summary.feed(long_start + "no time stamp here\n" + "12/14/2026 20:16:00.000-5  ZONE_CHANGE\n");
    EXPECT_EQ(summary.lines(), 3u);
    EXPECT_TRUE(summary.bosses().empty());
    EXPECT_FALSE(summary.zone());
}

TEST(LogSummary, ArgumentsKeepCommasInsideQuotes) {
    // A comma inside double quotes does not split, and the quotes are dropped from the argument.
    EXPECT_EQ(combat_log_arguments(R"(2661,"Cinderbrew, Meadery",23)"),
              (std::vector<std::string_view>{"2661", "Cinderbrew, Meadery", "23"}));
    // An empty string gives one empty argument, and an unclosed quote leaves the rest as one
    // argument with its quote kept.
    EXPECT_EQ(combat_log_arguments(""), (std::vector<std::string_view>{""}));
    EXPECT_EQ(combat_log_arguments(R"("unclosed,1)"), (std::vector<std::string_view>{R"("unclosed,1)"}));
}

TEST(LogTime, StampsOfEveryShapeTheGameWrote) {
    struct Case {
        std::string_view stamp;
        // The offset is read after the fraction's three digits: "02:15:00.3771" is 02:15:00.377 at
        // UTC+1, which is 01:15:00.377 UTC and 377 ms after the start.
        std::optional<std::int64_t> utc_ms;  // from the evening's start
        int offset_hours = 0;
    };
    // Refused stamps include a '+' offset, a two-digit fraction, hour 24, 30 February, trailing
    // text and an offset of -15.
    const std::vector<Case> cases{
        {"12/14/2026 20:15:00.000-5", 0, -5},
        {"12/14/2026 20:15:01.250-5", 1250, -5},
        // .377 s at UTC+1: four digits where a naive parser reads the fraction.
        {"12/15/2026 02:15:00.3771", 377, 1},
        {"12/15/2026 01:15:00.000", 0, 0},
        {"12/15/2026 06:45:00.000+5", std::nullopt},
        {"12/14/2026 20:15:00.00-5", std::nullopt},
        {"12/14/2026 24:15:00.000-5", std::nullopt},
        {"2/30/2026 20:15:00.000-5", std::nullopt},
        {"12/14/2026 20:15:00.000-5x", std::nullopt},
        {"12/14/2026 20:15:00.000-15", std::nullopt},
        {"COMBAT_LOG_VERSION", std::nullopt},
        {"", std::nullopt},
    };
    // Each case must parse or fail as listed; for those that parse, both the UTC time and the
    // offset are checked.
    for (const auto& c : cases) {
        const auto time = parse_log_time(c.stamp);
        ASSERT_EQ(time.has_value(), c.utc_ms.has_value()) << c.stamp;
        if (!time) continue;
        EXPECT_EQ(time->utc_ms - evening_start_utc_ms, *c.utc_ms) << c.stamp;
        EXPECT_EQ(time->offset_hours, c.offset_hours) << c.stamp;
    }
    // Old stamps, with no year and no offset, still order and space out.
    const auto before = parse_log_time("12/21 20:42:43.578");
    const auto after = parse_log_time("12/21 21:42:43.578");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->utc_ms - before->utc_ms, 3'600'000);
    EXPECT_EQ(before->local_ms(), before->utc_ms);
    // 29 February is accepted when no year is given to rule it out.
    EXPECT_TRUE(parse_log_time("2/29 10:00:00.000"));
}

TEST(LogSummary, PlacesKeysFightsAndPlayersDeathsInTime) {
    LogSummary summary;
    summary.feed(evening);
    ASSERT_TRUE(summary.first_time() && summary.last_time());
    // The first time is the header's .123 and the last is the 21:00:00 line, 45 minutes after the
    // start.
    EXPECT_EQ(summary.first_time()->utc_ms - evening_start_utc_ms, 123);
    EXPECT_EQ(summary.last_time()->utc_ms - evening_start_utc_ms, 45 * 60'000);
    EXPECT_EQ(summary.last_time()->offset_hours, -5);

    const auto& keys = summary.keys();
    ASSERT_EQ(keys.size(), 2u);
    // Key times come from the stamps of their own lines: the first starts at 20:15:05, 5000 ms in,
    // and ends at the zero-field end at 20:20:00.
    EXPECT_EQ(keys[0].start_ms.value() - evening_start_utc_ms, 5'000);
    // A key reset: it ends where the game wrote its empty end.
    EXPECT_EQ(keys[0].end_ms.value() - evening_start_utc_ms, 5 * 60'000);
    EXPECT_EQ(keys[1].challenge_mode, "503");
    // 20:20:05 to 20:50:05 gives 30 minutes from the stamps, not from the end line's own duration
    // field.
    EXPECT_EQ(keys[1].end_ms.value() - keys[1].start_ms.value(), 30 * 60'000);
    const auto& bosses = summary.bosses();
    ASSERT_EQ(bosses.size(), 3u);
    EXPECT_EQ(bosses[0].end_ms.value() - bosses[0].start_ms.value(), 60'000);
    // From the stamps 20:18:00 to 20:19:35 the kill lasts 95 000 ms, while the end line's field
    // said 95432.
    EXPECT_EQ(bosses[1].end_ms.value() - bosses[1].start_ms.value(), 95'000);
    EXPECT_FALSE(bosses[2].end_ms);

    // Only players' deaths count; creatures die by the hundred.
    LogSummary deaths;
    deaths.feed(
        "12/14/2026 20:16:30.000-5  UNIT_DIED,0000000000000000,nil,0x80000000,0x80000000,Player-1305-0A1B2C3D,"
        "\"Brenna-Silvermoon-EU\",0x511,0x0,0\n"
        "12/14/2026 20:16:31.000-5  UNIT_DIED,0000000000000000,nil,0x80000000,0x80000000,Creature-0-4218-2661-9671-"
        "210269-0000CDF1A1,\"Hired Muscle\",0x10a48,0x0,0\n");
    // Only the UNIT_DIED whose GUID starts with Player- is kept; its time, 20:16:30, is 90 000 ms
    // after the start.
    ASSERT_EQ(deaths.deaths().size(), 1u);
    EXPECT_EQ(deaths.deaths()[0].name, "Brenna-Silvermoon-EU");
    EXPECT_EQ(deaths.deaths()[0].at_ms - evening_start_utc_ms, 90'000);
}

TEST(LogSummary, MarksTheBytesAsTheLogGrewInItsOwnTime) {
    // A line every second for five minutes, in pieces that split lines.
    std::string log;
    // ends[n] is the byte count of the log through the line written at second n.
    std::vector<std::size_t> ends;
    for (int second = 0; second < 300; ++second) {
        log += fmt::format("12/14/2026 20:{:02}:{:02}.000-5  SPELL_DAMAGE,{}\n", 15 + second / 60, second % 60,
                           std::string(std::size_t(100 + second % 7), 'x'));
        ends.push_back(log.size());
    }
    LogSummary summary;
    // Pieces of 333 bytes split lines at places that shift from piece to piece.
    for (std::size_t from = 0; from < log.size(); from += 333) summary.feed(std::string_view(log).substr(from, 333));
    EXPECT_EQ(summary.bytes(), log.size());
    const auto marks = summary.size_marks();
    // One mark a spacing of the log's time (and the first line's), ending at the last line.
    ASSERT_EQ(marks.size(), 300u / (LogSummary::size_mark_spacing_ms / 1000) + 1);
    for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
        // A mark's time, in whole seconds since the start, picks out the line that mark was taken
        // after; its bytes must reach exactly that line's end.
        const auto second = std::size_t(marks[i].at_ms - evening_start_utc_ms) / 1000;
        EXPECT_EQ(marks[i].bytes, ends[second]) << i;
        EXPECT_LT(marks[i].at_ms, marks[i + 1].at_ms);
    }
    // The last mark stands at the last full line, 299 seconds in, and covers the whole log.
    EXPECT_EQ(marks.back().bytes, log.size());
    EXPECT_EQ(marks.back().at_ms - evening_start_utc_ms, 299'000);

    // A line not yet ended isn't held as a line.
    summary.feed("12/14/2026 20:20:00.000-5  SPELL_DAMAGE,half");
    // The unended line adds nothing to bytes() or to the last mark.
    EXPECT_EQ(summary.bytes(), log.size());
    EXPECT_EQ(summary.size_marks().back().bytes, log.size());
}

TEST(LogSummaries, ReadOnlyWhatAFileGainedSinceTheLastLook) {
    testing::TempDir dir;
    const auto path = dir / "log.txt";
    // Cutting at the first ENCOUNTER_END leaves that line half written, so only the first fight's
    // start is complete.
    const std::size_t half = evening.find("ENCOUNTER_END");
    testing::write_file(path, evening.substr(0, half));
    devserver::LogSummaries summaries;
    // The first look reads the partial file; the second reads only what was added and must reach
    // the same totals as one full read.
    EXPECT_EQ(summaries.summary(path).bosses().size(), 1u);
    testing::write_file(path, evening);
    const auto summary = summaries.summary(path);
    EXPECT_EQ(summary.lines(), 11u);
    EXPECT_EQ(summary.bosses().size(), 3u);
    // A file that does not exist gives an empty summary instead of an error.
    EXPECT_EQ(summaries.summary(dir / "missing.txt").lines(), 0u);
}

}  // namespace
}  // namespace corvane
