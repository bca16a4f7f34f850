// The set-up check on game folders laid out like the game's own, one case
// per situation a player can be in; each case gives every line it expects.
#include "agent/game/setup_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <functional>

#include "agent/game/addon_files.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::write_file;
using Severity = SetupLine::Severity;

// A fixed wall time instead of the system clock, so every age a case sets, such as now - 2h or now
// - 24h * 13, lands on the same side of the 14-day window on every run.
const WallTime now = WallTime{} + std::chrono::seconds(1797000000);  // 2026-12-12
// Spliced into each expected line that sends the player to enable or disable an addon, so a change
// to this wording changes all of those cases at once.
const std::string addons_list = "the game's AddOns list (the AddOns button on the character select screen)";

// ERROR_FILE_NOT_FOUND on Windows
const SetupLine acl_on{"Advanced Combat Logging is on.", Severity::Good, {}};
// The expected line when the installed .toc lists 120001 and .build.info gives 12.0.1.65000, which
// the facts test below shows is what GameFolder writes when no case changes it; the version in
// parentheses is the game's, not the addon's 1.2.1.
const SetupLine corvane_current{"The Corvane addon is installed, and current for the game (12.0.1).", Severity::Good,
                                {}};
// The closing line of each case where neither other logging addon is installed; a case where some
// other addon gets a line of its own doesn't list this one.
const SetupLine no_other{"No other logging addon (Loggerhead, AutoCombatLogger) is installed.", Severity::Good, {}};
// Info rather than Warn: with nobody inside the window, there is no AddOns.txt whose Corvane state
// could be read.
const SetupLine no_recent{
    "No character played in the last 14 days, so whether the Corvane addon is on for yours wasn't checked.",
    Severity::Info, {}};

// Writes CRLF line ends, as the game's own .toc files have, so every case also reads CR-terminated
// lines; only the Interface value changes, and the 1.2.1 is the version the facts test expects
// back.
std::string corvane_toc(std::string_view interface) {
    return std::string("## Interface: ") + std::string(interface) +
           "\r\n## Title: Corvane\r\n## Version: 1.2.1\r\n## X-Corvane-Addon: logging, character-data\r\n";
}

// One situation: a label that also becomes the test name, a function that changes a fresh
// GameFolder, and every line setup_lines must give, in order.
struct Case {
    const char* what;
    std::function<void(testing::GameFolder&)> arrange;
    std::vector<SetupLine> lines;
};

// Lets gtest print a failing parameter as its label rather than as raw bytes of a struct that
// holds a std::function.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// The case's words as a test name: letters and digits, the rest as "_".
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    // For example, "advanced logging off, addon installed" becomes
    // "advanced_logging_off__addon_installed"; the labels must stay distinct after this, since
    // gtest needs unique names.
    std::string name = info.param.what;
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // holds for bytes above 0x7F.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Holds no state; each run builds its own folder in the test body.
class SetupCheck : public ::testing::TestWithParam<Case> {};

TEST_P(SetupCheck, GivesTheLinesOfItsSituation) {
    // A new temporary folder for each case, so no case sees another's files.
    testing::TempDir dir;
    // Cases that delete .build.info or Config.wtf show that this layout starts with both files,
    // which arrange then changes.
    testing::GameFolder game(dir.path());
    GetParam().arrange(game);
    // Only the logs path and the time go in, so every other file the check reads is found from
    // that path, and now alone decides who counts as recently played.
    const SetupFacts facts = gather_setup_facts(game.logs, now);
    // Takes the facts alone, so the wording depends on nothing read from disk after gathering.
    const auto lines = setup_lines(facts);
    // Checking the count first stops the loop from indexing past either list; on failure, the
    // message shows every line the check actually gave.
    ASSERT_EQ(lines.size(), GetParam().lines.size()) << setup_lines_text(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each field is compared on its own, so a failure shows whether the wording, the severity
        // or the action differs.
        EXPECT_EQ(lines[i].text, GetParam().lines[i].text) << i;
        EXPECT_EQ(lines[i].severity, GetParam().lines[i].severity) << lines[i].text;
        EXPECT_EQ(lines[i].action, GetParam().lines[i].action) << lines[i].text;
    }
    // Config.wtf's other lines stay out of everything the check says.
    EXPECT_EQ(setup_lines_text(lines).find(testing::account_email), std::string::npos);
    // The same folder gives the same facts: only a change is logged.
    EXPECT_EQ(gather_setup_facts(game.logs, now), facts);
}

// A well set-up game with two characters played this week.
void well_set_up(testing::GameFolder& game) {
    // Interface 120001 matches the game version the folder has unless a case changes it, which
    // gives the corvane_current line.
    game.add_addon("Corvane", "Corvane.toc", corvane_toc("120001"));
    // Played two hours before now, with an AddOns.txt that lists an unrelated addon and Corvane as
    // enabled.
    game.add_character("12345678#1", "Silvermoon", "Aldryr", now - 2h, "Details: enabled\r\nCorvane: enabled\r\n");
    // Played 13 days before now, so inside the 14-day window, and given no AddOns.txt text; the
    // "all well" case still counts the addon as on for this character.
    game.add_character("12345678#1", "Silvermoon", "Brewa", now - 24h * 13);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, SetupCheck,
    ::testing::Values(
        Case{"all well", well_set_up,
             {acl_on, corvane_current,
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"advanced logging off, addon installed",
             [](auto& game) {
                 // Builds on the well set-up folder and then sets the logging value to "0". The
                 // Warn adds that the addon turns logging on in a dungeon or raid; the never-set
                 // case, which has no addon, lacks that clause.
                 well_set_up(game);
                 game.write_config_wtf("0");
             },
             {{"Advanced Combat Logging is off: turn it on in the game's Options > System > Network (the Corvane addon "
               "also turns it on when you enter a dungeon or raid).",
               Severity::Warn, "turn on Advanced Combat Logging"},
              corvane_current,
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"advanced logging never set, no addon, nobody played",
             [](auto& game) { game.write_config_wtf(std::nullopt); },
             {{"Advanced Combat Logging is off (never set, and the game's default is off): turn it on in the game's "
               "Options > System > Network.",
               Severity::Warn, "turn on Advanced Combat Logging"},
              {"The Corvane addon isn't installed: install it from Corvane's Settings (The logging addon), so combat "
               "logging turns on by itself.",
               Severity::Warn, "install the Corvane addon"},
              no_other}},
        Case{"only another product's row is active",
             [](auto& game) {
                 // The false leaves .build.info with no active retail row, so the version can't be
                 // read; the addon is still reported as installed, at Info.
                 well_set_up(game);
                 game.write_build_info("12.0.1.65000", false);
             },
             {acl_on,
              {"The Corvane addon is installed. Whether it's current for the game wasn't checked: couldn't read the "
               "game's version: .build.info has no active retail row.",
               Severity::Info, {}},
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"an older interface listed first",
             [](auto& game) {
                 // Rewrites the .toc with 110200 listed before 120001; the addon counts as current
                 // because any listed number matches, not just the first.
                 well_set_up(game);
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("110200, 120001"));
             },
             {acl_on, corvane_current,
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"an installed addon older than the game, the built-in one current",
             [](auto& game) {
                 // With only 110200 listed, the installed copy is older than the game. Because the
                 // copy built into Corvane is current, the action is to update from Settings.
                 well_set_up(game);
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("110200"));
             },
             {acl_on,
              {"The Corvane addon is out of date for the game (12.0.1), so the game won't load it: update it from "
               "Corvane's Settings (The logging addon).",
               Severity::Warn, "update the Corvane addon"},
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"a game newer than even the built-in addon",
             [](auto& game) {
                 // A game at 12.2.0 is newer than the 120001 addon, and Corvane has nothing newer
                 // to install, so the advice becomes the "Load out of date AddOns" box, and the
                 // action names the state rather than a step.
                 well_set_up(game);
                 game.write_build_info("12.2.0.70000");
             },
             {acl_on,
              {"The Corvane addon is out of date for the game (12.2.0): the game loads it only with \"Load out of date "
               "AddOns\" ticked in " + addons_list + ", until an update of Corvane brings a new one.",
               Severity::Warn, "the Corvane addon is out of date for the game"},
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"a game version Corvane doesn't read",
             [](auto& game) {
                 // A second part of 100 is a version the check declines to read, so only the
                 // version line falls back to Info and the other checks run as usual.
                 well_set_up(game);
                 game.write_build_info("12.100.1.65000");
             },
             {acl_on,
              {"The Corvane addon is installed. Whether it's current for the game wasn't checked: its version "
               "(12.100.1.65000) isn't one Corvane reads.",
               Severity::Info, {}},
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"six characters with the addon off",
             [](auto& game) {
                 // Six characters, all played an hour ago and all with the addon disabled. The
                 // line names the first four and counts the rest (6 - 4 = "2 more"), while the
                 // action carries the full count of 6.
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("120001"));
                 for (const char* name : {"Anna", "Bera", "Cole", "Dara", "Emil", "Fenn"}) {
                     game.add_character("12345678#1", "Silvermoon", name, now - 1h, "Corvane: disabled\r\n");
                 }
             },
             {acl_on, corvane_current,
              {"The Corvane addon is turned off for Anna-Silvermoon, Bera-Silvermoon, Cole-Silvermoon, "
               "Dara-Silvermoon and 2 more: enable it in " + addons_list + ".",
               Severity::Warn, "enable the Corvane addon on 6 characters"},
              no_other}},
        Case{"one character with the addon off",
             [](auto& game) {
                 // Writes Brewa again with "CORVANE : Disabled", so the name and state must match
                 // without regard to case and with spaces before the colon. With a single
                 // character off, the action names it instead of giving a count, and Aldryr, still
                 // on, gets no line.
                 well_set_up(game);
                 game.add_character("12345678#1", "Silvermoon", "Brewa", now - 1h, "CORVANE : Disabled\r\n");
             },
             {acl_on, corvane_current,
              {"The Corvane addon is turned off for Brewa-Silvermoon: enable it in " + addons_list + ".",
               Severity::Warn, "enable the Corvane addon on Brewa-Silvermoon"},
              no_other}},
        Case{"a character last played fifteen days ago, and Loggerhead installed",
             [](auto& game) {
                 // Aldryr was last played 15 days before now, one day past the window, which gives
                 // no_recent; the other addon is installed, but its state can't be judged, so its
                 // line is Info.
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("120001"));
                 game.add_character("12345678#1", "Silvermoon", "Aldryr", now - 24h * 15);
                 game.add_addon("Loggerhead", "Loggerhead.toc", "## Interface: 120001\r\n## Title: Loggerhead\r\n");
             },
             {acl_on, corvane_current, no_recent,
              {"Loggerhead is installed. Whether it's on wasn't checked (no character played in the last 14 days, or "
               "its AddOns.txt couldn't be read): if it is, disable it, since Corvane's addon does its job.",
               Severity::Info, {}}}},
        Case{"Loggerhead off by default and listed nowhere",
             [](auto& game) {
                 // DefaultState Disabled, and no AddOns.txt lists this addon, so it counts as off
                 // for everyone, and its line is Good.
                 well_set_up(game);
                 game.add_addon("Loggerhead", "Loggerhead.toc", "## Interface: 120001\r\n## DefaultState: Disabled\r\n");
             },
             {acl_on, corvane_current,
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              {"Loggerhead is installed, but off for the characters you've played in the last 14 days.", Severity::Good,
               {}}}},
        Case{"both other logging addons on, beside Corvane's",
             [](auto& game) {
                 // With no DefaultState and no entry in Aldryr's AddOns.txt, the first addon
                 // counts as on for Aldryr, and Brewa's "disabled" keeps it off there.
                 well_set_up(game);
                 game.add_addon("Loggerhead", "Loggerhead.toc", "## Interface: 120001\r\n");
                 // The second is off by default, but Brewa's AddOns.txt turns it on. Each addon is
                 // reported only for the characters where it ends up on, with the first always
                 // listed before the second.
                 game.add_addon("AutoCombatLogger", "AutoCombatLogger.toc",
                                "## Interface: 120001\r\n## DefaultState: disabled\r\n");
                 game.add_character("12345678#1", "Silvermoon", "Brewa", now - 1h,
                                    "Corvane: enabled\r\nAutoCombatLogger: enabled\r\nLoggerhead: disabled\r\n");
             },
             {acl_on, corvane_current,
              {"The Corvane addon is on for the characters you've played in the last 14 days (Aldryr-Silvermoon and "
               "Brewa-Silvermoon).",
               Severity::Good, {}},
              {"Loggerhead is on for Aldryr-Silvermoon: disable it in " + addons_list +
                   ". Corvane's addon does its job, and Loggerhead restarts logging when a key starts, so the log "
                   "loses the key's start, and the two share the game's limit on turning logging on.",
               Severity::Warn, "disable Loggerhead: Corvane's addon does its job"},
              {"AutoCombatLogger is on for Brewa-Silvermoon: disable it in " + addons_list +
                   ". Corvane's addon does its job, and the two share the game's limit on turning logging on.",
               Severity::Warn, "disable AutoCombatLogger: Corvane's addon does its job"}}},
        Case{"another logging addon on, and Corvane's not installed",
             [](auto& game) {
                 // No Corvane addon is installed, and the other addon is on by default for Aldryr,
                 // so the advice becomes to install Corvane's addon first and then disable the
                 // other one.
                 game.add_character("12345678#1", "Silvermoon", "Aldryr", now - 1h);
                 game.add_addon("AutoCombatLogger", "AutoCombatLogger.toc", "## Interface: 120001\r\n");
             },
             {acl_on,
              {"The Corvane addon isn't installed: install it from Corvane's Settings (The logging addon), so combat "
               "logging turns on by itself.",
               Severity::Warn, "install the Corvane addon"},
              {"AutoCombatLogger is on for Aldryr-Silvermoon: install the Corvane addon from Corvane's Settings (The "
               "logging addon), and disable AutoCombatLogger in " + addons_list +
                   ". The two share the game's limit on turning logging on.",
               Severity::Warn, "disable AutoCombatLogger: Corvane's addon does its job"}}},
        Case{"files that can't be read",
             [](auto& game) {
                 // Config.wtf over the limit, a .toc and an AddOns.txt that are folders.
                 write_file(game.retail / "WTF" / "Config.wtf", std::string(1048577, ' '));
                 // The Config.wtf written just before is 1048577 bytes, one more than 1024 × 1024,
                 // and reads as "too big", so the logging line turns to Info. The Corvane .toc
                 // here is readable, so the version line stays Good.
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("120001"));
                 game.add_character("12345678#1", "Silvermoon", "Aldryr", now - 1h);
                 // An AddOns.txt that is a folder: the system's text for the error ("Is a
                 // directory") is kept in the line, unlike a missing file in the next case.
                 std::filesystem::create_directories(game.retail / "WTF" / "Account" / "12345678#1" / "Silvermoon" /
                                                     "Aldryr" / "AddOns.txt");
                 // The other addon's .toc is a folder, so its line is Info; the addon that isn't
                 // installed gets no line, and no_other isn't given.
                 std::filesystem::create_directories(game.addons / "Loggerhead" / "Loggerhead.toc");
             },
             {{"Couldn't check Advanced Combat Logging: couldn't read the game's settings (Config.wtf): too big.",
               Severity::Info, {}},
              corvane_current,
              {"Couldn't check whether the Corvane addon is on: couldn't read Aldryr-Silvermoon's AddOns.txt: Is a "
               "directory.",
               Severity::Info, {}},
              {"Couldn't check Loggerhead: couldn't read Loggerhead's .toc: Is a directory.", Severity::Info, {}}}},
        Case{"files that aren't there",
             [](auto& game) {
                 // Both files gone: a missing Config.wtf reads as never set, and a missing
                 // .build.info is told as "it isn't there" rather than in the system's words. With
                 // no characters left, the result is no_recent.
                 std::filesystem::remove(game.game / ".build.info");
                 std::filesystem::remove(game.retail / "WTF" / "Config.wtf");
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("120001"));
             },
             // No Config.wtf: the game hasn't run here, so nothing was set. The
             // system's own sentence for a missing file stays out of the lines.
             {{"Advanced Combat Logging is off (never set, and the game's default is off): turn it on in the game's "
               "Options > System > Network (the Corvane addon also turns it on when you enter a dungeon or raid).",
               Severity::Warn, "turn on Advanced Combat Logging"},
              {"The Corvane addon is installed. Whether it's current for the game wasn't checked: couldn't read the "
               "game's version (.build.info): it isn't there.",
               Severity::Info, {}},
              no_recent, no_other}},
        Case{"a .toc that is a folder",
             [](auto& game) {
                 // When the addon's .toc is a folder, the addon check turns to Info, and the
                 // per-character line is dropped although Aldryr played an hour ago.
                 std::filesystem::create_directories(game.addons / "Corvane" / "Corvane.toc");
                 game.add_character("12345678#1", "Silvermoon", "Aldryr", now - 1h);
             },
             {acl_on, {"Couldn't check the Corvane addon: couldn't read Corvane's .toc: Is a directory.", Severity::Info, {}},
              no_other}},
        Case{"the characters can't be listed",
             [](auto& game) {
                 // A plain file where the Account folder should be makes listing the characters
                 // fail, and the system's "Not a directory" is passed on.
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("120001"));
                 write_file(game.retail / "WTF" / "Account", "not a folder");
             },
             {acl_on, corvane_current,
              {"Couldn't check which characters have the Corvane addon on: couldn't list the game's characters: Not a "
               "directory.",
               Severity::Info, {}},
              no_other}},
        Case{"a byte-order mark, CR line ends and bytes that aren't text",
             [](auto& game) {
                 // A UTF-8 byte-order mark and CRLF ends, plus another setting whose value isn't
                 // UTF-8. The logging setting is still read, and the bad bytes must not reach the
                 // output.
                 write_file(game.retail / "WTF" / "Config.wtf",
                            "\xEF\xBB\xBFSET advancedCombatLogging \"1\"\r\nSET accountName \"\xFF\xFE\"\r\n");
                 // A byte-order mark and a blank line come before the pipe-separated header; the
                 // active row after them still gives the version, so the addon reads as current.
                 write_file(game.game / ".build.info",
                            "\xEF\xBB\xBF\r\nVersion!STRING:0|Product!STRING:0|Active!DEC:1\r\n12.0.1.65000|WoW|1\r\n");
                 // The byte-order mark comes before "## Interface", so the first field must still
                 // be found. The expected label holds U+FFFD (EF BF BD in UTF-8) on every system,
                 // so a raw 0xFF byte in a folder name is replaced, not passed through.
                 game.add_addon("Corvane", "Corvane.toc", "\xEF\xBB\xBF" + corvane_toc("120001"));
                 // A Windows file name is UTF-16: it can't hold bytes that aren't text.
                 game.add_character("12345678#1", "Silvermoon",
                                    testing::if_windows<std::string>("Al\xEF\xBF\xBDryr", "Al\xFFryr"), now - 1h,
                                    "\xEF\xBB\xBF" "Corvane: enabled");
             },
             {acl_on, corvane_current,
              {"The Corvane addon is on for the characters you've played in the last 14 days (Al\xEF\xBF\xBDryr-"
               "Silvermoon).",
               Severity::Good, {}},
              no_other}},
        Case{"folders spelled otherwise, and the _Mainline.toc preferred",
             [](auto& game) {
                 // The folders are renamed to other spellings of case, so the check must find
                 // Interface, AddOns and WTF without regard to case.
                 std::filesystem::rename(game.retail / "Interface", game.retail / "interface");
                 std::filesystem::rename(game.retail / "interface" / "AddOns", game.retail / "interface" / "Addons");
                 std::filesystem::rename(game.retail / "WTF", game.retail / "wtf");
                 // Both .toc files sit in one folder; the result is current only because
                 // Corvane_Mainline.toc (120001) is read in place of Corvane.toc (110200).
                 write_file(game.retail / "interface" / "Addons" / "corvane" / "Corvane.toc", corvane_toc("110200"));
                 write_file(game.retail / "interface" / "Addons" / "corvane" / "Corvane_Mainline.toc",
                            corvane_toc("120001"));
                 // An upper-case config cache, whose modified time is set an hour before now, puts
                 // Aldryr inside the window under a lower-case account folder.
                 write_file(game.retail / "wtf" / "account" / "1#1" / "Silvermoon" / "Aldryr" / "CONFIG-CACHE.WTF", "");
                 testing::set_modified(game.retail / "wtf" / "account" / "1#1" / "Silvermoon" / "Aldryr" /
                                           "CONFIG-CACHE.WTF",
                                       now - 1h);
                 // A lower-case file name with LF-only line ends and a lower-case addon key still
                 // reads as the addon turned off.
                 write_file(game.retail / "wtf" / "account" / "1#1" / "Silvermoon" / "Aldryr" / "addons.txt",
                            "corvane: disabled\n");
             },
             {acl_on, corvane_current,
              {"The Corvane addon is turned off for Aldryr-Silvermoon: enable it in " + addons_list + ".",
               Severity::Warn, "enable the Corvane addon on Aldryr-Silvermoon"},
              no_other}},
        Case{"characters in realm order, then name order, upper case first",
             [](auto& game) {
                 // Accounts don't order the list: Kazzak comes before Ravencrest although its
                 // account is listed second. Within a realm, "Zed" comes before "bob" because 'Z'
                 // (0x5A) sorts below 'b' (0x62).
                 game.add_addon("Corvane", "Corvane.toc", corvane_toc("120001"));
                 game.add_character("2#1", "Ravencrest", "Abe", now - 1h);
                 game.add_character("1#1", "Kazzak", "bob", now - 1h);
                 game.add_character("1#1", "Kazzak", "Zed", now - 1h);
             },
             {acl_on, corvane_current,
              {"The Corvane addon is on for the characters you've played in the last 14 days (Zed-Kazzak, bob-Kazzak "
               "and Abe-Ravencrest).",
               Severity::Good, {}},
              no_other}}),
    case_name);

// Checks the gathered facts directly, below the wording: what each file gave, and that nothing
// from Config.wtf is kept except the logging setting.
TEST(SetupCheckFacts, KeepWhatWasFoundAndNothingOfConfigWtfButTheOneSetting) {
    testing::TempDir dir;
    testing::GameFolder game(dir.path());
    well_set_up(game);
    // The other addon is given only a _Mainline.toc, with a version that isn't dotted numbers,
    // which is kept as plain text.
    game.add_addon("Loggerhead", "Loggerhead_Mainline.toc", "## Interface: 120001\r\n## Version: v3.1\r\n");
    const SetupFacts facts = gather_setup_facts(game.logs, now);
    // The game version is kept as the whole string from the active row, not cut down to three
    // parts.
    EXPECT_EQ(facts.game_version, (std::variant<std::string, Error>("12.0.1.65000")));
    EXPECT_EQ(facts.advanced_combat_logging, (std::variant<setup::AdvancedLogging, Error>(setup::AdvancedLogging::On)));
    EXPECT_EQ(facts.corvane, setup::AddonFacts(setup::TocFacts{{120001}, "1.2.1", false}));
    // other_addons keeps a fixed order: index 0 is the addon added above, and index 1, never
    // installed here, is NotInstalled.
    EXPECT_EQ(facts.other_addons[0], setup::AddonFacts(setup::TocFacts{{120001}, "v3.1", false}));
    EXPECT_EQ(facts.other_addons[1], setup::AddonFacts(setup::NotInstalled{}));
    // std::get throws if the characters couldn't be listed, which fails the test there.
    const auto& characters = std::get<std::vector<setup::RecentCharacter>>(facts.characters);
    ASSERT_EQ(characters.size(), 2u);
    // A label is the name, a dash, then the realm, as in the lines.
    EXPECT_EQ(characters[0].label(), "Aldryr-Silvermoon");
    using setup::Listed;
    // One entry per addon, Corvane's first: Enabled from Aldryr's AddOns.txt, and No for the two
    // others, which that file doesn't list.
    EXPECT_EQ(characters[0].addons,
              (std::variant<std::array<Listed, 3>, Error>(std::array{Listed::Enabled, Listed::No, Listed::No})));

    // Fourteen days exactly still counts; a moment more doesn't.
    game.add_character("12345678#1", "Silvermoon", "Cara", now - recent_character_age);
    // Cara is exactly recent_character_age before now, and the count rises from 2 to 3, so the
    // window's edge is inclusive.
    EXPECT_EQ(std::get<std::vector<setup::RecentCharacter>>(gather_setup_facts(game.logs, now).characters).size(), 3u);
    // One second later, Cara falls out while Brewa, at 13 days, stays in.
    EXPECT_EQ(std::get<std::vector<setup::RecentCharacter>>(gather_setup_facts(game.logs, now + 1s).characters).size(),
              2u);
}

}  // namespace
}  // namespace corvane
