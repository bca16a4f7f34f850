// corvane-replay, run as demos and tests run it: the log it writes looks like
// the game's and reads as the agent and the processor read logs, one seed
// gives one log, and its steps do to the log what the game and other
// programs do.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <set>

#include "agent/base/byte_size.h"
#include "agent/base/text.h"
#include "agent/logs/activity.h"
#include "devserver/log_summary.h"
#include "devserver/session_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"
#include "tools/replay/combat_game.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::run_program;

// The replay's children get only this PATH, so nothing else from the test's own environment
// reaches them.
const std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}};
// The file name the replay gives a log that starts at the time with_start passes.
constexpr const char* first_log = "WoWCombatLog-121426_201500.txt";

// Runs the replay program with env and returns its status and both outputs.
testing::RunResult replay(const std::vector<std::string>& arguments) {
    return run_program(CORVANE_REPLAY_PATH, arguments, env);
}

std::vector<std::string> with_start(const std::filesystem::path& logs, std::vector<std::string> steps) {
    // Fixes the game's start time and passes --speed 0, the pace these runs use. paced[4] in one
    // test replaces that 0, and the steps follow.
    std::vector<std::string> arguments{logs.string(), "--start", "2026-12-14T20:15:00", "--speed", "0"};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    return arguments;
}

// Splits on "\n"; a last piece with no newline is dropped, so a complete log gives all of its
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(ReplayText, StampsAndNamesAreTheGames) {
    using replay::GameMs;
    // Stamps read month/day/year, then the time with milliseconds, then the UTC offset in hours.
    const GameMs at = replay::parse_time_stamp("12/14/2026 20:15:00.123-5").value();
    EXPECT_EQ(replay::time_stamp(at, -5), "12/14/2026 20:15:00.123-5");
    // A positive offset has no sign: .377 s at UTC+1 reads as four digits.
    EXPECT_EQ(replay::time_stamp(replay::parse_time_stamp("3/27/2025 20:18:45.377").value(), 1),
              "3/27/2025 20:18:45.3771");
    // The file name packs month, day and two-digit year, then hours, minutes and seconds.
    EXPECT_EQ(replay::log_file_name(at), "WoWCombatLog-121426_201500.txt");
    EXPECT_EQ(replay::log_file_name(replay::parse_time_stamp("1/2/2027 03:04:05.000").value()),
              "WoWCombatLog-010227_030405.txt");
    // A stamp without a year, or with a day past the end of its month, is refused.
    EXPECT_FALSE(replay::parse_time_stamp("12/14 20:42:43.578"));
    EXPECT_FALSE(replay::parse_time_stamp("2/30/2026 20:15:00.000-5"));
}

TEST(Replay, AKeyReadsAsTheGamesLogDoes) {
    testing::TempDir dir;
    // Plays one key step; the log then holds more than 3000 lines.
    auto result = replay(with_start(dir.path(), {"key", "3000"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string log = read_file(dir / first_log);
    const auto lines = lines_of(log);
    ASSERT_GT(lines.size(), 3000u);
    EXPECT_TRUE(log.ends_with('\n'));
    // The first line is the log's header, stamped at the start time.
    EXPECT_EQ(lines[0],
              "12/14/2026 20:15:00.000-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,"
              "PROJECT_ID,1");
    // Every line is a stamp at offset -5, two spaces, an upper-case event name, and its
    // comma-separated arguments.
    const std::regex shape(R"(\d{1,2}/\d{1,2}/2026 \d\d:\d\d:\d\d\.\d{3}-5  [A-Z_]+,.*)");
    std::size_t long_lines = 0;
    std::string previous_stamp;
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
        ASSERT_EQ(line.find('\r'), std::string::npos);
        if (line.size() > 250) ++long_lines;
        // Game time never goes back.
        const std::string stamp = line.substr(0, line.find("  "));
        // On the first line the stamp is compared with itself.
        ASSERT_LE(replay::parse_time_stamp(previous_stamp.empty() ? stamp : previous_stamp),
                  replay::parse_time_stamp(stamp));
        previous_stamp = stamp;
    }
    // Advanced logging makes most lines long.
    EXPECT_GT(long_lines, lines.size() / 2);
    // The replay reports the path, the line count and the byte count of what it wrote.
    EXPECT_NE(result.out.find(path_text(dir / first_log) + ": " + std::to_string(lines.size()) + " lines, " +
                              std::to_string(log.size()) + " bytes written"),
              std::string::npos)
        << result.out;

    // The agent's activity tracker sees the key and its bosses come and go.
    ActivityState activity;
    // Every call uses the same instant, so only the text fed in moves the state.
    const Instant now{};
    const auto key_end = log.find("CHALLENGE_MODE_END");
    const auto boss_start = log.find("ENCOUNTER_START");
    // Feeding up to the end of the first ENCOUNTER_START line puts the tracker in both a key and a
    // boss.
    activity.feed(std::string_view(log).substr(0, log.find('\n', boss_start) + 1), now);
    EXPECT_TRUE(activity.report(now).in_key);
    EXPECT_TRUE(activity.report(now).in_boss);
    // The text from there up to CHALLENGE_MODE_END holds the boss's end but not the key's.
    activity.feed(
        std::string_view(log).substr(log.find('\n', boss_start) + 1, key_end - log.find('\n', boss_start) - 1), now);
    EXPECT_FALSE(activity.report(now).in_boss);
    // The rest, from CHALLENGE_MODE_END on, ends the key.
    activity.feed(std::string_view(log).substr(key_end), now);
    EXPECT_FALSE(activity.report(now).in_key);
    // And the processor's pages read one completed key, and three bosses
    // killed, one of them after a wipe in which the whole party died.
    devserver::LogSummary summary;
    summary.feed(log);
    ASSERT_EQ(summary.keys().size(), 1u);
    EXPECT_EQ(summary.keys()[0].result, devserver::KeyRun::Result::Completed);
    // Four fights in all: three distinct kills plus the wipe.
    ASSERT_EQ(summary.bosses().size(), 4u);
    std::vector<std::string> kills;
    // Starts past the end, so a log with no wipe fails the ASSERT below instead of reading out of
    // range.
    std::size_t wipe = summary.bosses().size();
    for (std::size_t i = 0; i < summary.bosses().size(); ++i) {
        const auto& fight = summary.bosses()[i];
        if (fight.result == devserver::BossFight::Result::Killed) kills.push_back(fight.name);
        if (fight.result == devserver::BossFight::Result::Wiped) wipe = i;
    }
    EXPECT_EQ(kills.size(), 3u);
    EXPECT_EQ(std::set<std::string>(kills.begin(), kills.end()).size(), 3u);
    // The fight after the wipe is the same boss, and it was killed.
    ASSERT_LT(wipe + 1, summary.bosses().size());
    EXPECT_EQ(summary.bosses()[wipe + 1].name, summary.bosses()[wipe].name);
    EXPECT_EQ(summary.bosses()[wipe + 1].result, devserver::BossFight::Result::Killed);
    // There are five deaths, all within the wiped fight's start and end.
    ASSERT_EQ(summary.deaths().size(), 5u);
    for (const auto& death : summary.deaths()) {
        EXPECT_GE(death.at_ms, *summary.bosses()[wipe].start_ms);
        EXPECT_LE(death.at_ms, *summary.bosses()[wipe].end_ms);
    }
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    // Counts non-overlapping matches by resuming the search past each one.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
    return found;
}

TEST(Replay, ItsKeysMakeThePictureOfTheNight) {
    testing::TempDir dir;
    // Two key steps and one boss step on its own.
    auto result = replay(with_start(dir.path(), {"key", "3000", "key", "3000", "boss", "300"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string log = read_file(dir / first_log);
    // What the replay wrote, counted line by line.
    std::size_t keys = 0, pulls = 0, kills = 0, wipes = 0, player_deaths = 0;
    for (const auto& line : lines_of(log)) {
        // The event is everything after the stamp's two spaces.
        const std::string event = line.substr(line.find("  ") + 2);
        if (event.starts_with("CHALLENGE_MODE_START,")) ++keys;
        if (event.starts_with("ENCOUNTER_START,")) ++pulls;
        if (event.starts_with("ENCOUNTER_END,")) {
            const auto arguments = devserver::combat_log_arguments(event.substr(event.find(',') + 1));
            // ENCOUNTER_END has six arguments here. The fifth, at index 4, is "1" for a kill; any
            // other value counts as a wipe.
            ASSERT_EQ(arguments.size(), 6u) << line;
            (arguments[4] == "1" ? kills : wipes) += 1;
        }
        if (event.starts_with("UNIT_DIED,") && event.find(",Player-") != std::string::npos) ++player_deaths;
    }
    EXPECT_EQ(keys, 2u);
    EXPECT_GT(wipes, 0u);
    EXPECT_GT(kills, 0u);
    // Every pull ends, as either a kill or a wipe.
    EXPECT_EQ(pulls, kills + wipes);

    devserver::LogSummary summary;
    summary.feed(log);
    const std::string svg = devserver::session_picture_svg(summary);
    // The picture has one group for each key, pull and player death, with its class naming the
    // result.
    EXPECT_EQ(count(svg, "<g class=\"key "), keys);
    EXPECT_EQ(count(svg, "<g class=\"key completed\""), keys);
    EXPECT_EQ(count(svg, "<g class=\"pull "), pulls);
    EXPECT_EQ(count(svg, "<g class=\"pull kill\""), kills);
    EXPECT_EQ(count(svg, "<g class=\"pull wipe\""), wipes);
    EXPECT_EQ(count(svg, "<g class=\"death\""), player_deaths);
    // The picture states how many bytes the summary held.
    EXPECT_NE(svg.find(">" + byte_size_text(log.size()) + " held, up to the line of "), std::string::npos);
    EXPECT_EQ(summary.bytes(), log.size());
}

TEST(Replay, SaysWhatTheGameWroteBesideWhatTheProcessorHolds) {
    testing::TempDir dir;
    const auto logs = dir / "Logs";
    // The devserver's data folder: a session holding the start of the log, another an older copy.
    const std::string held(430, 'x');
    // s1 holds the first 12 bytes and s2 all 430. The report gives 430 B, s2's size.
    testing::write_file(dir / "server" / "sessions" / "s1" / first_log, held.substr(0, 12));
    testing::write_file(dir / "server" / "sessions" / "s2" / first_log, held);
    auto arguments = with_start(logs, {"lines", "3000"});
    arguments.insert(arguments.end(), {"--held-in", (dir / "server").string()});
    auto result = replay(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = lines_of(result.out);
    std::vector<std::string> said;
    for (const auto& line : lines) {
        if (line.find("the game wrote") != std::string::npos) said.push_back(line);
    }
    // After the first write, and at the end (the run is far shorter than the spacing).
    ASSERT_EQ(said.size(), 2u) << result.out;
    const std::string written = byte_size_text(read_file(logs / first_log).size());
    EXPECT_EQ(said.back(), std::string(first_log) + ": the game wrote " + written + ", the processor holds 430 B");
    // Even the first report sees the 430 B copy.
    EXPECT_TRUE(said.front().ends_with(", the processor holds 430 B")) << said.front();

    // Without a processor's copy: nothing held.
    auto alone = replay(with_start(dir / "alone", {"lines", "10", "--held-in", (dir / "nowhere").string()}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find(", the processor holds 0 B\n"), std::string::npos) << alone.out;
}

TEST(Replay, OneSeedOneLogWhateverThePace) {
    testing::TempDir dir;
    ASSERT_EQ(replay(with_start(dir / "a", {"key", "500", "boss", "300"})).status, 0);
    auto paced = with_start(dir / "b", {"key", "500", "boss", "300"});
    paced[4] = "500";  // played 500 times faster than the game, in bursts
    ASSERT_EQ(replay(paced).status, 0);
    auto other_seed = with_start(dir / "c", {"key", "500", "boss", "300", "--seed", "2"});
    ASSERT_EQ(replay(other_seed).status, 0);
    auto crlf = with_start(dir / "d", {"key", "500", "boss", "300", "--crlf"});
    ASSERT_EQ(replay(crlf).status, 0);

    const std::string a = read_file(dir / "a" / first_log);
    EXPECT_EQ(a, read_file(dir / "b" / first_log));
    // A different seed gives a different log.
    EXPECT_NE(a, read_file(dir / "c" / first_log));
    std::string with_cr = read_file(dir / "d" / first_log);
    EXPECT_NE(with_cr.find("\r\n"), std::string::npos);
    // Removing every CR from the --crlf log gives the plain log back, so the flag changes only the
    // line ends.
    std::erase(with_cr, '\r');
    EXPECT_EQ(a, with_cr);
}

TEST(Replay, LimitsEndTheReplay) {
    testing::TempDir dir;
    // --loop repeats the steps, and --max-lines stops the log at exactly 100 lines.
    auto lines = replay(with_start(dir / "lines", {"--max-lines", "100", "--loop", "key"}));
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines_of(read_file(dir / "lines" / first_log)).size(), 100u);

    auto bytes = replay(with_start(dir / "bytes", {"--max-bytes", "100000", "lines", "100000"}));
    ASSERT_EQ(bytes.status, 0) << bytes.err;
    const std::string log = read_file(dir / "bytes" / first_log);
    // The byte limit stops below 100000 bytes and within 1000 of it, on a whole line.
    EXPECT_LE(log.size(), 100000u);
    EXPECT_GT(log.size(), 99000u);
    EXPECT_TRUE(log.ends_with('\n'));
}

TEST(Replay, StepsPlayWhatTheGameAndOtherProgramsDo) {
    testing::TempDir dir;
    const auto logs = dir / "Logs";
    // Each step acts on the current log in turn. It renames the log, moves it into RaiderIO, and
    // archives it into Backup under an "Archive-" prefix. It then starts a new log, truncates it,
    // and finally sets that log's modified time 2 hours back.
    auto result = replay(with_start(logs, {"lines", "10",       "rename",  "WoWCombatLog-121426_201500 (1).txt",
                                           "lines", "10",       "move",    "RaiderIO",
                                           "lines", "5",        "archive", "Backup",
                                           "lines", "5",        "new",     "lines",
                                           "3",     "truncate", "lines",   "2",
                                           "age",   "2"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string renamed = "WoWCombatLog-121426_201500 (1).txt";
    const auto path = [&](const std::filesystem::path& p) { return p.string(); };
    // Its name is free again: the game takes it.
    const auto second_log = logs / first_log;
    // The report begins with one line for each step, in order, and then gives the second log's
    // totals.
    const std::string said =
        "writing " + path(logs / first_log) + "\n" +                                  //
        "renamed " + path(logs / first_log) + " to " + path(logs / renamed) + "\n" +  //
        "moved " + path(logs / renamed) + " to " + path(logs / "RaiderIO" / renamed) + "\n" + "moved " +
        path(logs / "RaiderIO" / renamed) + " to " + path(logs / "Backup" / ("Archive-" + renamed)) + "\n" +  //
        "writing " + path(second_log) + "\n" +                                                                //
        "started " + path(second_log) + " over\n" +                                                           //
        "set " + path(second_log) + " as last written 2 hours ago\n" + path(second_log) + ": 44 lines, ";
    EXPECT_TRUE(result.out.starts_with(said)) << result.out;
    // The game wrote on into the moved file: everything is in the archived one.
    const auto archived = lines_of(read_file(logs / "Backup" / ("Archive-" + renamed)));
    // The archived file holds the first log's 3 header lines plus the 10, 10, 5 and 5 lines
    // written to it.
    EXPECT_EQ(archived.size(), 3u + 10 + 10 + 5 + 5);
    // RaiderIO is left empty because the file moved on into Backup.
    EXPECT_TRUE(std::filesystem::is_empty(logs / "RaiderIO"));
    // The new log was started over: its header again, then two lines.
    const auto restarted = lines_of(read_file(second_log));
    // After truncation the log holds 3 header lines and the 2 lines written after them.
    ASSERT_EQ(restarted.size(), 3u + 2);
    EXPECT_NE(restarted[0].find("  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1"), std::string::npos);
    const auto age = std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(second_log);
    // The age is 2 hours, give or take a minute.
    EXPECT_GT(age, 119min);
    EXPECT_LT(age, 121min);

    // Deleted while the game writes on: what it writes after that is lost.
    auto deleted = replay({logs.string(), "--log", second_log.string(), "--speed", "0", "delete", "lines", "5"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_NE(deleted.out.find("deleted " + second_log.string() + "\n"), std::string::npos) << deleted.out;
    EXPECT_FALSE(std::filesystem::exists(second_log));
}

TEST(Replay, CarriesOnInALogWhereItsGameTimeStands) {
    testing::TempDir dir;
    ASSERT_EQ(replay(with_start(dir.path(), {"lines", "50"})).status, 0);
    const std::string before = read_file(dir / first_log);
    // The stamp of the old log's last line.
    const std::string last_stamp = lines_of(before).back().substr(0, lines_of(before).back().find("  "));
    // --carry-on appends to the log already in the folder.
    auto more = replay({dir.path().string(), "--carry-on", "--speed", "0", "--seed", "3", "lines", "20"});
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(more.out.substr(0, more.out.find('\n')), "carrying on in " + (dir / first_log).string());
    const std::string after = read_file(dir / first_log);
    ASSERT_TRUE(after.starts_with(before));
    const auto added = lines_of(after.substr(before.size()));
    ASSERT_EQ(added.size(), 20u);
    const std::string first_stamp = added[0].substr(0, added[0].find("  "));
    // The new lines start at least 1000 ms after the last old stamp.
    EXPECT_GE(*replay::parse_time_stamp(first_stamp), *replay::parse_time_stamp(last_stamp) + 1000);

    // A named log anywhere, even one moved out of the folder.
    std::filesystem::create_directories(dir / "RaiderIO");
    std::filesystem::rename(dir / first_log, dir / "RaiderIO" / first_log);
    // --log can point at a file outside the logs folder; 5 lines are added to it.
    auto named =
        replay({dir.path().string(), "--log", (dir / "RaiderIO" / first_log).string(), "--speed", "0", "lines", "5"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(lines_of(read_file(dir / "RaiderIO" / first_log)).size(), lines_of(after).size() + 5);
    // --carry-on with no log to carry on in ends with status 1.
    EXPECT_EQ(replay({(dir / "empty").string(), "--carry-on"}).status, 1);
}

TEST(Replay, BadScriptsAreRefused) {
    testing::TempDir dir;
    // The script errors are: an unknown step, a missing count, a count that isn't a number, a
    // missing name, and a move out of the folder.
    for (const std::vector<std::string>& steps :
         {std::vector<std::string>{"dance"}, {"lines"}, {"lines", "x"}, {"rename"}, {"move", "../elsewhere"}}) {
        auto result = replay(with_start(dir.path(), steps));
        // Each is refused with status 2 and a "corvane-replay: " message, and no log is written.
        EXPECT_EQ(result.status, 2) << steps[0];
        EXPECT_TRUE(result.err.starts_with("corvane-replay: ")) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / first_log));
    auto help = replay({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("archive FOLDER"), std::string::npos);
}

TEST(Replay, CtrlCEndsItAfterAWholeBurst) {
    testing::TempDir dir;
    // Paced at 50 and looping, so the child keeps writing until it is signalled.
    testing::ChildProcess child(CORVANE_REPLAY_PATH, {dir.path().string(), "--loop", "--speed", "50", "key"}, env);
    ASSERT_TRUE(child.wait_for_output("\n", 10s));
    // The first output line reads "writing <path>", and 8 is the length of "writing " with its
    // space.
    const std::string log = child.out().substr(std::string("writing ").size(), child.out().find('\n') - 8);
    // The game has written a few bursts.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits up to 10 s for at least 20000 bytes, with the output wait used only as a 20 ms pause.
    while (std::filesystem::file_size(utf8_path(log)) < 20000 && std::chrono::steady_clock::now() < deadline) {
        child.wait_for_output("not said", 20ms);
    }
    ASSERT_GE(std::filesystem::file_size(utf8_path(log)), 20000u);
    if (testing::under_wine()) GTEST_SKIP() << testing::wine_sends_no_ctrl_break;
    child.signal(SIGINT);
    // SIGINT ends the replay with status 0, the log ending on a whole line and its totals still
    // reported.
    EXPECT_EQ(child.wait(10s), 0);
    EXPECT_TRUE(read_file(utf8_path(log)).ends_with('\n'));
    EXPECT_NE(child.out().find(log + ": "), std::string::npos) << child.out();
}

}  // namespace
}  // namespace corvane
