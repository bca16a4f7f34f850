// The activity tracker on lines in the game's own format.
#include "agent/logs/activity.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Kind = ActivityState::Key::Kind;

// Prefixes a time stamp followed by two spaces, the separator the tracker reads the event name
// after, and ends the line with a newline.
std::string line(std::string_view event) { return "6/14/2025 18:03:13.665-4  " + std::string(event) + "\n"; }

// Joins events into one text, one line each, so a case can be fed whole or byte by byte.
std::string lines(const std::vector<std::string>& events) {
    std::string text;
    for (const auto& event : events) text += line(event);
    return text;
}

// A damage line as advanced logging writes it, well over 256 bytes.
const std::string damage =
    "SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0,Creature-0-4218-2661-9671-210269-0000CDF1A1,"
    "\"Hired Muscle\",0x10a48,0x0,463218,\"Volatile Keg\",0x4,Creature-0-4218-2661-9671-210269-0000CDF1A1,"
    "0000000000000000,7384075,10559560,0,0,42857,0,0,0,1,0,0,0,2620.45,-4892.46,2335,4.9466,80,173548,97211,-1,4,0,0,"
    "0,nil,nil,nil,AOE";
const std::string header = "COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1";
const std::string ara_kara_start = "CHALLENGE_MODE_START,\"Ara-Kara, City of Echoes\",2660,503,12,[10,147,9]";
const std::string ara_kara_timed = "CHALLENGE_MODE_END,2660,1,12,1802330,331.5,2710.9";
// Unlike the timed end, this end has zeros in the arguments after the instance, and the cases show
// such an end is ignored.
const std::string ara_kara_reset = "CHALLENGE_MODE_END,2660,0,0,0,0.000000,0.000000";
const std::string ara_kara_keystone = "ZONE_CHANGE,2660,\"Ara-Kara, City of Echoes\",8";
// The same zone at two difficulties: the cases treat 8 as Mythic Keystone and 23 as below it.
const std::string meadery_keystone = "ZONE_CHANGE,2661,\"Cinderbrew Meadery\",8";
const std::string meadery_mythic = "ZONE_CHANGE,2661,\"Cinderbrew Meadery\",23";
const std::string dornogal = "ZONE_CHANGE,2552,\"Khaz Algar\",0";
const std::string boss_start = "ENCOUNTER_START,2900,\"Brewmaster Aldryr\",8,5,2661";
const std::string boss_end = "ENCOUNTER_END,2900,\"Brewmaster Aldryr\",8,5,1,195486";
const std::string map_change = "MAP_CHANGE,2215,\"Hallowfall\",4939.58,-593.75,4397.91,-3902.08";

// The defaults describe no key, no boss fight and nothing ended, so a case only sets what differs,
// by name with designated initialisers.
struct Expected {
    Kind key = Kind::None;
    std::string key_zone;
    bool confirmed = false;
    bool boss = false;
    // Set only when a key ended and no other key has begun since.
    std::optional<std::string> ended_zone;
};

struct Case {
    const char* name;
    std::vector<std::string> events;
    Expected expected;
};

// Rules the cases pin down: a start sets a key by its zone, or Kind::Started when the zone can't
// be read, and ends any boss fight. An end needs a nonzero among the three arguments after the
// instance. A zone change at Mythic Keystone starts a confirmed key. Leaving the key's zone ends
// an unconfirmed key or a boss fight. A line longer than 256 bytes, counting the stamp, is
// ignored.
const Case cases[] = {
    {"nothing of interest", {header, damage, map_change}, {}},
    {"a boss fight starts", {header, boss_start, damage}, {.boss = true}},
    {"and ends", {boss_start, damage, boss_end}, {}},
    {"a boss line of any length counts", {boss_start + std::string(400, ' ')}, {.boss = true}},
    {"a key starts with its zone", {ara_kara_start}, {Kind::Zone, "2660"}},
    {"a start whose zone can't be read", {"CHALLENGE_MODE_START,Ara-Kara,2660"}, {Kind::Started}},
    {"a start with nothing after the zone name", {"CHALLENGE_MODE_START,\"Ara-Kara\""}, {Kind::Started}},
    {"a start ends a boss fight of before", {boss_start, ara_kara_start}, {Kind::Zone, "2660"}},
    {"a reset key's zeros are no end", {ara_kara_start, ara_kara_reset}, {Kind::Zone, "2660"}},
    {"a timed key ends", {ara_kara_start, boss_start, ara_kara_timed}, {.ended_zone = "2660"}},
    {"a depleted key ends too", {ara_kara_start, "CHALLENGE_MODE_END,2660,0,12,1800000"}, {.ended_zone = "2660"}},
    {"an end with only zeros present", {ara_kara_start, "CHALLENGE_MODE_END,2660,0"}, {Kind::Zone, "2660"}},
    {"an end with no arguments after the instance", {ara_kara_start, "CHALLENGE_MODE_END,2660"}, {Kind::Zone, "2660"}},
    {"an end looks at three arguments only", {ara_kara_start, "CHALLENGE_MODE_END,2660,0,0,0,1"},
     {Kind::Zone, "2660"}},
    {"arguments are trimmed", {ara_kara_start, "CHALLENGE_MODE_END,2660, 0 ,0 , 1"}, {.ended_zone = "2660"}},
    {"a zone change at Mythic Keystone starts a confirmed key", {meadery_keystone}, {Kind::Zone, "2661", true}},
    {"at Mythic 0 it doesn't", {meadery_mythic}, {}},
    {"back into the zone of the key that just ended", {ara_kara_start, ara_kara_timed, ara_kara_keystone},
     {.ended_zone = "2660"}},
    {"into another zone at Mythic Keystone", {ara_kara_start, ara_kara_timed, meadery_keystone},
     {Kind::Zone, "2661", true}},
    {"an unconfirmed key survives a zone change in its zone", {ara_kara_start, "ZONE_CHANGE,2660,\"Ara-Kara\",23"},
     {Kind::Zone, "2660"}},
    {"and ends by leaving it", {ara_kara_start, boss_start, dornogal}, {}},
    {"a confirmed key ends when its zone is left", {meadery_keystone, dornogal}, {}},
    {"or is entered below Mythic Keystone", {meadery_keystone, meadery_mythic}, {}},
    {"a confirmed key survives re-entering at Mythic Keystone", {meadery_keystone, boss_start, meadery_keystone},
     {Kind::Zone, "2661", true, true}},
    {"a key of unknown zone survives zone changes", {"CHALLENGE_MODE_START,?", dornogal, meadery_keystone},
     {Kind::Started}},
    {"a boss fight ends when the zone changes", {meadery_mythic, boss_start, dornogal}, {}},
    {"but not on a zone change into the same zone", {meadery_mythic, boss_start, meadery_mythic}, {.boss = true}},
    {"a zone name with commas", {"ZONE_CHANGE,2660,\"Ara-Kara, City of Echoes, Deeper\",8"},
     {Kind::Zone, "2660", true}},
    {"a zone change needs two commas", {"ZONE_CHANGE,2661,8"}, {}},
    {"and an instance and a difficulty", {"ZONE_CHANGE, ,\"Meadery\",8", "ZONE_CHANGE,2661,\"Meadery\", "}, {}},
    {"a zone change cut off at 256 bytes is ignored",
     {"ZONE_CHANGE,2661,\"Cinderbrew Meadery" + std::string(260, 'x') + "\",8"}, {}},
    {"a zone change of exactly 256 bytes counts",
     // the time stamp and its two spaces, the name and instance, the zone name, the difficulty
     {"ZONE_CHANGE,2661,\"" + std::string(256 - 26 - 18 - 3, 'x') + "\",8"}, {Kind::Zone, "2661", true}},
    {"Windows line ends", {meadery_keystone + "\r", boss_start + "\r"}, {Kind::Zone, "2661", true, true}},
    {"names must match in full", {"ENCOUNTER_STARTED,1", "ZONE_CHANGED,2661,\"x\",8", "ENCOUNTER_START"},
     {.boss = true}},
};

// The key's kind and zone are compared together as one Key. Confirmation is compared only when a
// key is expected.
void expect_state(const ActivityState& state, const Expected& expected, const std::string& how) {
    EXPECT_EQ(state.key(), (ActivityState::Key{expected.key, expected.key_zone})) << how;
    // Whether a key was confirmed means nothing once there is none.
    if (expected.key != Kind::None) {
        EXPECT_EQ(state.key_confirmed(), expected.confirmed) << how;
    }
    EXPECT_EQ(state.boss(), expected.boss) << how;
    EXPECT_EQ(state.ended_zone(), expected.ended_zone) << how;
}

TEST(ActivityTracker, ReadsKeysAndBossFightsFromTheLog) {
    const Instant now = Instant{} + 1000h;
    // Every case runs twice from fresh states, and both feedings must end in the same state.
    for (const auto& c : cases) {
        const std::string text = lines(c.events);
        ActivityState whole;
        whole.feed(text, now);
        expect_state(whole, c.expected, std::string(c.name) + " (in one piece)");

        // The follower's reads end anywhere, even inside a line.
        ActivityState bytewise;
        // One byte per feed means every line arrives in pieces, so the partial line must be kept
        // across calls.
        for (const char byte : text) bytewise.feed(std::string_view(&byte, 1), now);
        expect_state(bytewise, c.expected, std::string(c.name) + " (a byte at a time)");
    }
}

TEST(ActivityTracker, ALineLongerThanTheLimitAcrossReadsIsCutOff) {
    const Instant now = Instant{} + 1000h;
    // Three hundred x's put the line well over 256 bytes. The split at 200 keeps the first piece
    // under the limit, so only the bytes held over between feeds can push it past.
    const std::string zone_change = line("ZONE_CHANGE,2661,\"" + std::string(300, 'x') + "\",8");
    ActivityState state;
    state.feed(std::string_view(zone_change).substr(0, 200), now);
    state.feed(std::string_view(zone_change).substr(200), now);
    EXPECT_EQ(state.key().kind, Kind::None);
    // The next line starts afresh.
    state.feed(line(meadery_keystone), now);
    EXPECT_EQ(state.key().kind, Kind::Zone);
}

TEST(ActivityTracker, TheNameComesAfterTheFirstTwoSpaces) {
    const Instant now = Instant{} + 1000h;
    ActivityState state;
    // A single space after the stamp hides the name, so this zone change is ignored. The shorter
    // stamp on the next line still works because two spaces follow it.
    state.feed("6/14/2025 18:03:13.665-4 ZONE_CHANGE,2661,\"Cinderbrew Meadery\",8\n", now);
    state.feed("12/21 20:42:43.578  ENCOUNTER_START,2900,\"Brewmaster Aldryr\",8,5,2661\n", now);
    EXPECT_EQ(state.key().kind, Kind::None);
    EXPECT_TRUE(state.boss());
}

TEST(ActivityTracker, ANewLogForgetsThePartLine) {
    const Instant now = Instant{} + 1000h;
    ActivityState state;
    state.feed("6/14/2025 18:03:13.665-4  ENCOUN", now);
    // Drops the held partial line, so the continuation alone does not read as a boss start.
    state.reset_line();
    state.feed("TER_START,2900,\"Brewmaster Aldryr\",8,5,2661\n", now);
    EXPECT_FALSE(state.boss());

    // The same through the follower's events.
    feed_activity(state, follow_event::Data{"6/14/2025 18:03:13.665-4  ENCOUN", 0}, now);
    // A NewLog event drops the partial line just as reset_line does.
    feed_activity(state, follow_event::NewLog{std::nullopt, "WoWCombatLog.txt", 0, std::nullopt, false}, now);
    feed_activity(state, follow_event::Data{"TER_START,2900,\"Brewmaster Aldryr\",8,5,2661\n", 32}, now);
    EXPECT_FALSE(state.boss());
    // A whole line fed after that is read normally.
    feed_activity(state, follow_event::Data{line(boss_start), 80}, now);
    EXPECT_TRUE(state.boss());
}

TEST(ActivityTracker, KeyAndBossCountOnlyWhileDataCameWithinTenMinutes) {
    const Instant start = Instant{} + 1000h;
    ActivityState state;
    // ActivityFacts fields read, in order, as key, boss and activity assumed, and a fresh state
    // reports all three false.
    EXPECT_EQ(state.report(start), ActivityFacts{});
    state.feed(lines({meadery_keystone, boss_start}), start);
    EXPECT_EQ(state.report(start + 599s), (ActivityFacts{true, true, false}));
    // The window is half-open: 599.999 s after the last data still counts, while 600 s does not.
    EXPECT_EQ(state.report(start + 599s + 999ms), (ActivityFacts{true, true, false}));
    EXPECT_EQ(state.report(start + 600s), (ActivityFacts{false, false, false}));
    // Still set, and counted again once data comes.
    EXPECT_TRUE(state.boss());
    // Any line renews the window, even one that changes no state.
    state.feed(line(damage), start + 700s);
    EXPECT_EQ(state.report(start + 700s), (ActivityFacts{true, true, false}));
}

TEST(ActivityTracker, ActivityIsAssumedUntilTheLogShowsTheRealState) {
    const Instant start = Instant{} + 1000h;
    ActivityState state;
    // The assumption holds until the given instant, exclusive.
    state.assume_active_until(start + 300s);
    EXPECT_TRUE(state.report(start + 299s).activity_assumed);
    EXPECT_FALSE(state.report(start + 300s).activity_assumed);

    // Data pushes the assumption to ten minutes after it, never earlier.
    state.feed(line(damage), start + 100s);
    EXPECT_EQ(state.unknown_until(), start + 700s);
    state.assume_active_until(start + 2000s);
    state.feed(line(damage), start + 200s);
    EXPECT_EQ(state.unknown_until(), start + 2000s);
    EXPECT_TRUE(state.report(start + 1999s).activity_assumed);

    // A boss line says nothing about keys; a zone change does.
    state.feed(line(boss_start), start + 300s);
    // With the assumption still running, the boss fight shows true alongside the assumption. The
    // zone change below Mythic Keystone then settles the key and ends the assumption.
    EXPECT_EQ(state.report(start + 300s), (ActivityFacts{false, true, true}));
    state.feed(line(meadery_mythic), start + 300s);
    EXPECT_EQ(state.report(start + 300s), (ActivityFacts{false, false, false}));

    // A key start or a real end shows the key state and ends the assumption. A reset end shows
    // nothing, so the assumption stays.
    for (const auto& ends_it : {ara_kara_start, ara_kara_timed}) {
        ActivityState other;
        other.assume_active_until(start + 600s);
        other.feed(line(ends_it), start);
        EXPECT_FALSE(other.report(start).activity_assumed) << ends_it;
    }
    ActivityState reset_only;
    reset_only.assume_active_until(start + 600s);
    reset_only.feed(line(ara_kara_reset), start);
    EXPECT_TRUE(reset_only.report(start).activity_assumed);
}

TEST(ActivityTracker, SharedRecordReportsUnderItsLock) {
    const Instant now = Instant{} + 1000h;
    SharedActivity shared;
    // with_lock runs the lambda on the wrapped state. report then reads the same state through the
    // wrapper.
    shared.with_lock([&](ActivityState& state) { state.feed(line(meadery_keystone), now); });
    EXPECT_EQ(shared.report(now), (ActivityFacts{true, false, false}));
}

}  // namespace
}  // namespace corvane
