// The session page's picture of a log: one band per key, one bar per boss
// pull with its outcome, a mark per player's death, the bytes held, on one
// time axis, and every name from the log escaped.
#include "devserver/session_picture.h"

#include <gtest/gtest.h>

#include <regex>

namespace corvane {
namespace {

using devserver::LogSummary;
using devserver::session_picture_svg;

// Counts occurrences that don't overlap, because each search resumes after the end of the last
// match. For example, "aa" in "aaaa" counts 2.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
    return found;
}

// Feeds the whole log in one call and renders it. An empty result means nothing was drawn.
std::string picture_of(const std::string& log) {
    LogSummary summary;
    summary.feed(log);
    return session_picture_svg(summary);
}

// The header stamps 20:15:00 at UTC-5. This is the earliest time, where the axis starts.
const std::string header =
    "12/14/2026 20:15:00.000-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n";
// A death event whose quoted name is the text the death mark shows.
const std::string brenna_dies =
    "UNIT_DIED,0000000000000000,nil,0x80000000,0x80000000,Player-1305-0A1B2C3D,\"Brenna-Silvermoon-EU\",0x511,0x0,0";

// The third case's log runs on to 23:15, so the key's bar is narrow and its label is cut short
// with the level first, while its title keeps the full text. In the fourth case, the markup in an
// encounter name must appear only escaped.
TEST(SessionPicture, DrawsEachKeyPullAndDeathWithItsWords) {
    struct Case {
        std::string name;
        std::vector<std::string> lines;  // after the header, each "HH:MM:SS  EVENT,..." on 12/14/2026 at UTC-5
        std::vector<std::pair<std::string, std::size_t>> counted;
        std::vector<std::string> said;
    };
    // Case one: the key runs 20:16:00 to 20:45:05, which is 29:05 (1745000 ms), and 0:55 to spare
    // means a 30:00 timer. The wipe runs 20:20:00 to 20:21:30 (1:30) and the kill 20:24:00 to
    // 20:25:35 (1:35). Case two: 36:00 over by 3:00, an end with zeros drawn as abandoned, and a
    // key and a pull with no end drawn as running.
    const std::vector<Case> cases{
        {"a key in time with a wipe and a kill",
         {"20:16:00  CHALLENGE_MODE_START,\"Ara-Kara, City of Echoes\",2660,503,12,[10,147,9]",
          "20:20:00  ENCOUNTER_START,2926,\"Avanoxx\",8,5,2660", "20:21:00  " + brenna_dies,
          "20:21:30  ENCOUNTER_END,2926,\"Avanoxx\",8,5,0,90000", "20:24:00  ENCOUNTER_START,2926,\"Avanoxx\",8,5,2660",
          "20:25:35  ENCOUNTER_END,2926,\"Avanoxx\",8,5,1,95432",
          "20:45:05  CHALLENGE_MODE_END,2660,1,12,1745000,331.5,2710.9"},
         {{"class=\"key completed\"", 1},
          {"class=\"pull wipe\"", 1},
          {"class=\"pull kill\"", 1},
          {"class=\"death\"", 1}},
         {"Ara-Kara, City of Echoes +12 &#8212; completed 29:05, in time, 0:55 to spare",
          "Avanoxx (Mythic Keystone) &#8212; wipe 1:30", "Avanoxx (Mythic Keystone) &#8212; kill 1:35",
          "Brenna-Silvermoon-EU died at 20:21:00", "Deaths (1)"}},
        {"a key over time, a reset key and one under way",
         {"20:16:00  CHALLENGE_MODE_START,\"Cinderbrew Meadery\",2661,506,9,[10]",
          "20:52:00  CHALLENGE_MODE_END,2661,1,9,2160000,0,0",
          "20:55:00  CHALLENGE_MODE_START,\"Cinderbrew Meadery\",2661,506,9,[10]",
          "20:56:00  CHALLENGE_MODE_END,2661,0,0,0,0.000000,0.000000",
          "20:57:00  CHALLENGE_MODE_START,\"The Dawnbreaker\",2662,505,10,[10]",
          "21:00:00  ENCOUNTER_START,2837,\"Speaker Shadowcrown\",8,5,2662"},
         {{"class=\"key completed\"", 1},
          {"class=\"key abandoned\"", 1},
          {"class=\"key running\"", 1},
          {"class=\"pull running\"", 1},
          {"class=\"death\"", 0}},
         {"completed 36:00, over time by 3:00", "The Dawnbreaker +10 &#8212; under way, timer 35:00",
          "Speaker Shadowcrown (Mythic Keystone) &#8212; under way", "Deaths (0)"}},
        {"a key narrow on a long night is named short",
         {"20:16:00  CHALLENGE_MODE_START,\"Ara-Kara, City of Echoes\",2660,503,12,[10,147,9]",
          "20:45:05  CHALLENGE_MODE_END,2660,1,12,1745000,331.5,2710.9", "23:15:00  ZONE_CHANGE,2552,\"Khaz Algar\",0"},
         {{"class=\"key completed\"", 1}, {">Ara-Kara, City of Echoes +12<", 0}},
         {">+12 Ara-Kara, City of", "\u2026</text>", ">29:05, in time</text>",
          "<title>Ara-Kara, City of Echoes +12 &#8212; completed 29:05, in time, 0:55 to spare</title>"}},
        {"names from the log are escaped",
         {"20:16:00  ENCOUNTER_START,1,\"<script>alert(1)</script>\",16,20,2657",
          "20:17:00  ENCOUNTER_END,1,\"<script>alert(1)</script>\",16,20,1,60000"},
         {{"class=\"pull kill\"", 1}, {"<script", 0}},
         {"&lt;script&gt;alert(1)&lt;/script&gt; (Mythic) &#8212; kill 1:00"}},
    };
    for (const auto& c : cases) {
        std::string log = header;
        // The first 8 characters are HH:MM:SS. The ".000-5" suffix goes between them and the rest,
        // giving "12/14/2026 20:16:00.000-5  CHALLENGE_MODE_START,...".
        for (const auto& line : c.lines) log += "12/14/2026 " + line.substr(0, 8) + ".000-5" + line.substr(8) + "\n";
        const std::string svg = picture_of(log);
        // Each picture is a single svg element of class night.
        ASSERT_TRUE(svg.starts_with("<svg class=\"night\"")) << c.name;
        EXPECT_TRUE(svg.ends_with("</svg>")) << c.name;
        for (const auto& [what, times] : c.counted) EXPECT_EQ(count(svg, what), times) << c.name << ": " << what;
        for (const auto& words : c.said) EXPECT_NE(svg.find(words), std::string::npos) << c.name << ": " << words;
    }
}

// Only the header and a zone change: the axis still runs to the last line's time even when no key,
// pull or death happens.
TEST(SessionPicture, ItsAxisRunsOverTheWholeLogOnThePlayersClock) {
    const std::string log = header + "12/14/2026 21:45:00.000-5  ZONE_CHANGE,2552,\"Khaz Algar\",0\n";
    const std::string svg = picture_of(log);
    // An hour and a half: a tick each fifteen minutes, on round times.
    const std::regex tick(R"(>(\d\d:\d\d)</text>)");
    std::vector<std::string> ticks;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it) {
        ticks.push_back((*it)[1]);
    }
    EXPECT_EQ(ticks, (std::vector<std::string>{"20:15", "20:30", "20:45", "21:00", "21:15", "21:30", "21:45"}));
    EXPECT_NE(svg.find("The log from 20:15 to 21:45: 0 keys, 0 boss pulls, 0 deaths, "), std::string::npos);
    // The bytes held reach the end of the log.
    EXPECT_NE(svg.find(std::to_string(log.size()) + " B held, up to the line of 21:45:00"), std::string::npos) << svg;
}

// An empty log, a header with no newline at its end, and a line with no time each give an empty
// string: only a finished line with a time starts a picture.
TEST(SessionPicture, NoPictureBeforeALineWithATime) {
    EXPECT_EQ(picture_of(""), "");
    EXPECT_EQ(picture_of("12/14/2026 20:15:00.000-5  COMBAT_LOG_VERSION,22"), "");
    EXPECT_EQ(picture_of("not a combat log\n"), "");
}

}  // namespace
}  // namespace corvane
