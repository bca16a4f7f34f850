// The older logs' listing, planning, state files and gzip reading, on real
// files in temp folders.
#include <gtest/gtest.h>

#include <fstream>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/logs/log_reader.h"
#include "agent/older_logs/backfill_files.h"
#include "agent/older_logs/backfill_plan.h"
#include "agent/older_logs/older_logs_listing.h"
#include "agent/upload/names_file.h"
#include "tests/support/game_folder.h"
#include "tests/support/gunzip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"
#include "tests/upload/live_upload_fixture.h"

namespace corvane {
namespace {

using testing::damage_lines;
using testing::set_modified;
using testing::version_line;
using testing::write_file;

// A fixed instant keeps every age check repeatable; long_ago, thirty days before it, lies far
// outside the planner's 300-second recent window, so logs stamped with it count as left alone.
const WallTime now = std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + std::chrono::hours(20);
const WallTime long_ago = now - std::chrono::hours(24 * 30);

// A log with its version line, last written a month ago.
void old_log(const std::filesystem::path& path, std::string_view text = {}) {
    // An empty text means the default log: the version line and 2000 damage lines, enough to pass
    // the first-line check. An empty file therefore can't be made through here (see the
    // first-lines test).
    const std::string content = text.empty() ? version_line + damage_lines(2000) : std::string(text);
    // A .gz path gets gzip bytes at level 6, so the extension matches the content. The time is set
    // after writing because the write itself would stamp the file with the current time.
    write_file(path, path.extension() == ".gz" ? testing::gzip_of(content, 6) : content);
    set_modified(path, long_ago);
}

// Every name is both classed and checked for a time. Only a real calendar date and time of day
// yields one: the 2023 leap day, month 13 and hour 24 minute 60 give none. The lowercase name is
// still classed as Gzip but gives no date.
TEST(OlderLogNames, ClassesDatesAndTimes) {
    struct Case {
        const char* name;
        LogNameClass name_class;
        std::optional<LogDate> date;
        std::int64_t seconds_in_day;
    };
    const Case cases[] = {
        {"WoWCombatLog-010224_201500.txt", LogNameClass::Plain, LogDate{2024, 1, 2}, 20 * 3600 + 15 * 60},
        {"wowcombatlog-010224_201500.TXT.gz", LogNameClass::Gzip, std::nullopt,
         0},  // the marker is the game's own case
        {"WoWCombatLog-022924_235959.txt.gz", LogNameClass::Gzip, LogDate{2024, 2, 29}, 86399},
        {"WoWCombatLog-022923_000000.txt", LogNameClass::Plain, std::nullopt, 0},  // 2023 had no 29 February
        {"WoWCombatLog-133124_000000.txt", LogNameClass::Plain, std::nullopt, 0},  // month 13
        {"WoWCombatLog-010224_246000.txt", LogNameClass::Plain, std::nullopt, 0},
        {"WoWCombatLog.txt.bak", LogNameClass::Bak, std::nullopt, 0},
        {"WoWCombatLog.txt", LogNameClass::Plain, std::nullopt, 0},
        {"WoWCombatLog.zip", LogNameClass::Other, std::nullopt, 0},
        {"notes.txt", LogNameClass::Other, std::nullopt, 0},
    };
    // SCOPED_TRACE tags every failure with the case's name, so a failing row can be told apart
    // within the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify_log_name(c.name), c.name_class);
        const auto time = time_from_name(c.name);
        ASSERT_EQ(time.has_value(), c.date.has_value());
        // A name without a time has nothing more to compare, so the loop moves on once it has
        // checked that no date came back.
        if (!time) continue;
        EXPECT_EQ(time->date, *c.date);
        // Only the time of day is compared: for 201500 that is 20*3600 + 15*60 = 72900 seconds,
        // and for 235959 it is 86399.
        EXPECT_EQ(time->seconds % 86400, c.seconds_in_day);
    }
    EXPECT_EQ(date_text(time_from_name("WoWCombatLog-010224_201500.txt")->date), "2024-01-02");
    // Without a date in the name: the last write, as a UTC day.
    EXPECT_EQ(date_text(log_time("WoWCombatLog-133124_000000.txt", now).date), "2026-12-14");
    // With neither a date in the name nor a modification time, the result is the default LogTime.
    EXPECT_EQ(log_time("WoWCombatLog.txt", std::nullopt), LogTime{});
}

// Each test gets its own temporary folder, with logs as the game's log folder and config as the
// folder holding the state files.
class OlderLogsListing : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::filesystem::path logs = dir / "Logs";
    std::filesystem::path config = dir / "config";

    // A linear search by exact name returns a copy. The tests dereference the result straight
    // away, so they rely on the name being listed.
    std::optional<OlderLog> find(const std::vector<OlderLog>& listing, std::string_view name) {
        for (const auto& log : listing) {
            if (log.name == name) return log;
        }
        return std::nullopt;
    }
};

// Builds a game folder with plain and gzip logs, the three archive folders, deeper and unrelated
// folders, stray files, a log written a moment ago and one chosen log outside the folder.
TEST_F(OlderLogsListing, ListsTheFolderAndItsArchivesWithWhereAndState) {
    old_log(logs / "WoWCombatLog-010224_201500.txt");
    old_log(logs / "WoWCombatLog-010224_201500.txt.gz");  // a copy of the one above
    old_log(logs / "RaiderIOLogsArchive" / "WoWCombatLog-010124_100000.txt.gz");
    old_log(logs / "WarcraftLogsArchive" / "WoWCombatLog-123123_100000.txt");
    old_log(logs / "Corvane archive" / "WoWCombatLog-120123_100000.txt.gz");
    // Only the archive folder's own files are read, not its subfolders.
    old_log(logs / "Corvane archive" / "deeper" / "WoWCombatLog-110123_100000.txt");  // not read
    old_log(logs / "Other" / "WoWCombatLog-100123_100000.txt");                       // not an archive folder
    write_file(logs / "WoWCombatLog.txt.bak", "x");                                   // not listed from the folder
    write_file(logs / "readme.txt", "x");
    old_log(logs / "WoWCombatLog-121426_193000.txt");
    // Modified 100 seconds before now, so the listing takes it as the log the game is still
    // writing.
    set_modified(logs / "WoWCombatLog-121426_193000.txt", now - std::chrono::seconds(100));  // the game's current log
    old_log(dir / "elsewhere" / "WoWCombatLog-020224_100000.txt");

    const auto listing =
        list_older_logs(logs, {dir / "elsewhere" / ".." / "elsewhere" / "WoWCombatLog-020224_100000.txt"}, config, now);
    std::vector<std::string> names;
    for (const auto& log : listing) names.push_back(log.name);
    // The order is newest name time first, with the chosen log slotted in by its own time. Where
    // the plain and gzip copies share a name time, the plain one comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"WoWCombatLog-121426_193000.txt", "WoWCombatLog-020224_100000.txt",
                                               "WoWCombatLog-010224_201500.txt", "WoWCombatLog-010224_201500.txt.gz",
                                               "WoWCombatLog-010124_100000.txt.gz", "WoWCombatLog-123123_100000.txt",
                                               "WoWCombatLog-120123_100000.txt.gz"}));
    EXPECT_EQ(listing[0].state.kind, OlderLogStateKind::GameWriting);
    EXPECT_EQ(listing[1].source, LogSource::Chosen);
    EXPECT_EQ(listing[1].path, std::filesystem::canonical(dir / "elsewhere" / "WoWCombatLog-020224_100000.txt"));
    EXPECT_TRUE(listing[2].can_go());
    EXPECT_EQ(listing[2].date, (LogDate{2024, 1, 2}));
    // The gzip copy is marked as a duplicate, pointing at the path of the plain log listed above
    // it.
    EXPECT_EQ(listing[3].state, (OlderLogState{OlderLogStateKind::CopyListedAbove, listing[2].path, {}}));
    EXPECT_EQ(listing[4].source, LogSource::RaiderIoArchive);
    EXPECT_EQ(listing[5].source, LogSource::WarcraftLogsArchive);
    EXPECT_EQ(listing[6].source, LogSource::OwnArchive);
    // The size is taken from the file on disk.
    EXPECT_EQ(listing[2].size, std::filesystem::file_size(listing[2].path));
}

// Logs copied in lately without their times are written now as well: the
// game writes only the newest of them, and one named well before it can go up.
TEST_F(OlderLogsListing, OnlyTheNewestOfTheLogsWrittenLatelyIsTheGames) {
    const std::string game = "WoWCombatLog-121426_193000.txt";
    const std::string names[] = {game, "WoWCombatLog-121326_200000.txt", "WoWCombatLog-120126_180000.txt",
                                 "WoWCombatLog.txt"};
    for (const auto& name : names) {
        old_log(logs / name);
        // All four get the same recent stamp, so only their names can tell which one the game
        // writes.
        set_modified(logs / name, now - std::chrono::seconds(100));
    }
    const auto listing = list_older_logs(logs, {}, config, now);
    // The newest name is the game's. One within a day of it may be too, since another time zone's
    // clock could have named it. One two weeks older can go, and an undated name can't be ruled
    // out.
    const std::pair<std::string, bool> writing[] = {
        {game, true},
        {"WoWCombatLog-121326_200000.txt", true},  // within a day: another time zone's name may be it
        {"WoWCombatLog-120126_180000.txt", false},
        {"WoWCombatLog.txt", true},  // no name to tell by
    };
    for (const auto& [name, game_writes] : writing) {
        const auto log = find(listing, name);
        ASSERT_TRUE(log) << name;
        EXPECT_EQ(log->state.kind == OlderLogStateKind::GameWriting, game_writes) << name;
        // For each of these logs, being able to go is exactly the opposite of being written by the
        // game.
        EXPECT_EQ(log->can_go(), !game_writes) << name;
    }
}

TEST_F(OlderLogsListing, LogsThatWentUpLiveOrAsOlderLogsSayAlreadyUploaded) {
    const auto live = logs / "WoWCombatLog-010224_201500.txt";
    const auto older = logs / "WoWCombatLog-010324_201500.txt";
    const auto grown = logs / "WoWCombatLog-010424_201500.txt";
    const auto both = logs / "WoWCombatLog-010524_201500.txt";
    for (const auto& path : {live, older, grown, both}) old_log(path);
    // Log keys need creation times, which Wine doesn't give. So the key-based part runs only
    // outside Wine, while the damaged-file part below runs everywhere.
    if (!testing::under_wine()) {
        // Builds a log's key from its file identity and creation time. Both are dereferenced, so
        // this relies on the facts being readable.
        const auto key_of = [](const std::filesystem::path& path) {
            const auto facts = platform::file_facts(path);
            return key_text(log_key(facts->identity, *facts->created));
        };
        const auto size = std::filesystem::file_size(live);
        // Records live uploads for live and both, at live's size, which every default log shares.
        ASSERT_TRUE(write_names_file(names_file_path(config),
                                     NamesFile{{{"s1", key_of(live), "a", size}, {"s1", key_of(both), "b", size}}}));
        // older matches on key and size, so it shows as UploadedOlder. grown was recorded one byte
        // smaller, so it has grown and CanGo. both has no key here, and its live record decides
        // it.
        ASSERT_TRUE(write_backfilled(backfilled_path(config), {{path_text(older), size, key_of(older), "u1"},
                                                               {path_text(grown), size - 1, key_of(grown), "u1"},
                                                               {path_text(both), size, std::nullopt, "u1"}}));
        const auto listing = list_older_logs(logs, {}, config, now);
        EXPECT_EQ(find(listing, live.filename().string())->state.kind, OlderLogStateKind::UploadedLive);
        EXPECT_EQ(find(listing, older.filename().string())->state.kind, OlderLogStateKind::UploadedOlder);
        EXPECT_EQ(find(listing, grown.filename().string())->state.kind, OlderLogStateKind::CanGo);  // it grew since
        EXPECT_EQ(find(listing, both.filename().string())->state.kind, OlderLogStateKind::UploadedLive);
    }

    // Damaged state files count as empty: nothing is hidden and nothing fails.
    write_file(names_file_path(config), "{\"uploads\": [");
    write_file(backfilled_path(config), "\x01\x02");
    // With both files unreadable, no log is hidden as uploaded and the listing still returns every
    // log as able to go.
    for (const auto& log : list_older_logs(logs, {}, config, now)) EXPECT_TRUE(log.can_go()) << log.name;
    // The skip comes after the damaged-file checks, so those still run and count under Wine.
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
}

TEST_F(OlderLogsListing, AddedFilesThatCantBeReadOrArentLogsSaySo) {
    write_file(dir / "WoWCombatLog.txt.bak", "x");
    write_file(dir / "notes.txt", "x");
    // With no game folder and no config folder, only the added paths are listed, each with its own
    // state.
    const auto listing = list_older_logs(
        std::nullopt, {dir / "WoWCombatLog.txt.bak", dir / "notes.txt", dir / "WoWCombatLog-x.txt"}, std::nullopt, now);
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(find(listing, "WoWCombatLog.txt.bak")->state.kind, OlderLogStateKind::BakCopy);
    EXPECT_EQ(find(listing, "notes.txt")->state.kind, OlderLogStateKind::NotACombatLog);
    const auto missing = find(listing, "WoWCombatLog-x.txt");
    EXPECT_EQ(missing->state.kind, OlderLogStateKind::Unreadable);
    EXPECT_FALSE(missing->state.error.empty());
    // The missing file has no date in its name and no modification time, so its time stays 0.
    EXPECT_EQ(missing->time, 0);
}

class BackfillPlanning : public ::testing::Test {
protected:
    testing::TempDir dir;
    // The plan runs at the fixed now with a 300-second recent window. The two unset optionals
    // include earliest, moved logs aren't looked for, and no sizes are known.
    PlanOptions options{now, std::chrono::seconds(300), std::nullopt, std::nullopt, false, {}};

    std::vector<std::string> upload_names(const Plan& plan) {
        std::vector<std::string> names;
        for (const auto& log : plan.plan) names.push_back(log.upload_name);
        return names;
    }
    // A reason may be recorded under the path as given or under its canonical form, so both are
    // tried.
    std::optional<PassOverReason> reason_for(const Plan& plan, const std::filesystem::path& path) {
        for (const auto& passed : plan.passed_over) {
            if (passed.path == path || passed.path == std::filesystem::weakly_canonical(path)) return passed.reason;
        }
        return std::nullopt;
    }
};

TEST_F(BackfillPlanning, WalksChosenFoldersAndPassesOverWhatCantGoUp) {
    const auto root = dir / "chosen";
    old_log(root / "WoWCombatLog-010224_201500.txt");
    old_log(root / "a" / "WoWCombatLog-010124_201500.txt.gz");
    // The whole folder is passed over as ModifiedFolder, and the log inside it isn't planned.
    old_log(root / "mODIFIED" / "WoWCombatLog-010324_201500.txt");
    write_file(root / "WoWCombatLog-010224_201500.txt.bak", "x");
    write_file(root / "notes.txt", "x");
    std::filesystem::path deep = root;
    // Nests d1 to d9, each holding a log whose name ends in 11 to 19 for its level, so the levels
    // also sort by name time.
    for (int level = 1; level <= 9; ++level) {
        deep /= "d" + std::to_string(level);
        old_log(deep / ("WoWCombatLog-0101" + std::to_string(10 + level) + "_101010.txt"));
    }
    // The root's own log is also chosen directly, yet it is planned once: ten entries, not eleven.
    const auto plan = plan_older_logs({root, root / "WoWCombatLog-010224_201500.txt"}, options);
    // Oldest first; levels 1 to 8 below the chosen folder are read, the ninth isn't.
    ASSERT_EQ(plan.plan.size(), 10u);
    EXPECT_EQ(plan.plan.front().name, "WoWCombatLog-010111_101010.txt");
    EXPECT_EQ(plan.plan[7].name, "WoWCombatLog-010118_101010.txt");
    // After the eight levels come the gzip log from a and then the root's log, which is the
    // newest.
    EXPECT_EQ(plan.plan[8].name, "WoWCombatLog-010124_201500.txt");
    EXPECT_TRUE(plan.plan[8].gzip);
    EXPECT_EQ(plan.plan[9].upload_name, "WoWCombatLog-010224_201500.txt");
    EXPECT_EQ(reason_for(plan, root / "mODIFIED")->kind, PassOverKind::ModifiedFolder);
    EXPECT_EQ(reason_for(plan, root / "WoWCombatLog-010224_201500.txt.bak")->kind, PassOverKind::BakCopy);
    // Only the modified folder and the .bak are reported. The ninth level and notes.txt are left
    // out silently.
    EXPECT_EQ(plan.passed_over.size(), 2u);  // notes.txt in a folder is skipped without a word
}

TEST_F(BackfillPlanning, FirstLinesThatArentTheGamesArePassedOver) {
    struct Case {
        const char* first;
        bool goes;
    };
    const Case cases[] = {
        {"12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n", true},
        {"\xEF\xBB\xBF"
         "1/2 20:15:00.123  COMBAT_LOG_VERSION,9\r\n",
         true},
        {"12/14/2026 20:15:00.123-5 COMBAT_LOG_VERSION,22\n", false},  // one space
        {"12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION\n", false},    // no comma
        {"12/14/2026 20:15:00.123-5  SPELL_DAMAGE,1\n", false},
        {"", false},
    };
    // n gives each case its own file name, so no case reads another's log.
    int n = 0;
    for (const auto& c : cases) {
        const auto path = dir / ("WoWCombatLog-0101" + std::to_string(10 + n++) + "_000000.txt");
        // A second line "x" follows each first line so that it ends the way a real line does. An
        // empty first line makes the text empty, and old_log would then write the default log
        // instead.
        old_log(path, std::string(c.first) + (c.first[0] ? "x\n" : ""));
        // So the empty case is rewritten as a truly empty file and given the old stamp again,
        // since the write refreshed it.
        if (!c.first[0]) {
            write_file(path, "");
            set_modified(path, long_ago);
        }
        const auto plan = plan_older_logs({path}, options);
        SCOPED_TRACE(c.first);
        EXPECT_EQ(plan.plan.size(), c.goes ? 1u : 0u);
        if (!c.goes) {
            // Every rejected first line, including the empty file, is reported as NoVersionLine.
            EXPECT_EQ(reason_for(plan, path)->kind, PassOverKind::NoVersionLine);
        }
    }
}

TEST_F(BackfillPlanning, SameNamesGoUpOnceOrUnderAnRName) {
    old_log(dir / "a" / "WoWCombatLog-010224_201500.txt");
    old_log(dir / "a" / "WoWCombatLog-010224_201500.txt.gz");
    old_log(dir / "a" / "WoWCombatLog.txt");
    old_log(dir / "b" / "WoWCombatLog.txt");
    // b's copy is an hour newer, so it is planned after a's and takes the second name.
    set_modified(dir / "b" / "WoWCombatLog.txt", long_ago + std::chrono::hours(1));
    // a's WoWCombatLog.txt is reached through its folder and directly, yet it appears only once in
    // the expected plan.
    const auto plan = plan_older_logs({dir / "a", dir / "b", dir / "a" / "WoWCombatLog.txt"}, options);
    // The dated name goes up once, and a's plain log keeps its name. b's log with the same name
    // goes up with .r2 added before the extension.
    EXPECT_EQ(upload_names(plan),
              (std::vector<std::string>{"WoWCombatLog-010224_201500.txt", "WoWCombatLog.txt", "WoWCombatLog.r2.txt"}));
    EXPECT_EQ(plan.plan[2].path, std::filesystem::canonical(dir / "b" / "WoWCombatLog.txt"));
    const auto same = reason_for(plan, dir / "a" / "WoWCombatLog-010224_201500.txt.gz");
    ASSERT_TRUE(same);
    // The passed-over gzip copy names the canonical path of the plain log that goes up in its
    // place.
    EXPECT_EQ(*same,
              (PassOverReason{PassOverKind::SameName,
                              path_text(std::filesystem::canonical(dir / "a" / "WoWCombatLog-010224_201500.txt"))}));
}

TEST_F(BackfillPlanning, RecentOldAndMissingLogs) {
    const auto recent = dir / "WoWCombatLog-121426_190000.txt";
    old_log(recent);
    // 299 seconds ago is just inside the 300-second window.
    set_modified(recent, now - std::chrono::seconds(299));
    const auto future = dir / "WoWCombatLog-121426_190001.txt";
    old_log(future);
    // A stamp 60 seconds in the future also counts as recently written.
    set_modified(future, now + std::chrono::seconds(60));
    const auto early = dir / "WoWCombatLog-010224_201500.txt";
    old_log(early);
    // The earliest date is one day after this log's name date, so the log is passed over with that
    // date's text.
    options.earliest = LogDate{2024, 1, 3};
    const auto plan = plan_older_logs({recent, future, early, dir / "WoWCombatLog-gone.txt"}, options);
    EXPECT_TRUE(plan.plan.empty());
    EXPECT_EQ(reason_for(plan, recent)->kind, PassOverKind::RecentlyWritten);
    EXPECT_EQ(reason_for(plan, future)->kind, PassOverKind::RecentlyWritten);
    EXPECT_EQ(*reason_for(plan, early), (PassOverReason{PassOverKind::BeforeDate, "2024-01-03"}));
    EXPECT_EQ(reason_for(plan, dir / "WoWCombatLog-gone.txt")->kind, PassOverKind::Unreadable);

    // Carrying on, a log another program moved into a folder beside it is found there by its size.
    const auto moved_from = dir / "WoWCombatLog-010524_201500.txt";
    // The same log under another name in a sibling folder has exactly the known size. The log in
    // Other keeps the original name but is shorter, so it doesn't match.
    old_log(dir / "Backup" / "Archive-WoWCombatLog-010524_201500.txt");
    old_log(dir / "Other" / "WoWCombatLog-010524_201500.txt", version_line + "short\n");
    options.look_for_moved = true;
    options.earliest.reset();
    // Known sizes are keyed by the original path's text.
    options.known_sizes[path_text(moved_from)] =
        std::filesystem::file_size(dir / "Backup" / "Archive-WoWCombatLog-010524_201500.txt");
    const auto carried = plan_older_logs({moved_from, dir / "WoWCombatLog-010624_201500.txt"}, options);
    ASSERT_EQ(carried.plan.size(), 1u);
    EXPECT_EQ(carried.plan[0].path,
              std::filesystem::canonical(dir / "Backup" / "Archive-WoWCombatLog-010524_201500.txt"));
    // With look_for_moved on, a missing log that has no size match is Gone. The missing log above,
    // planned with it off, was Unreadable.
    EXPECT_EQ(reason_for(carried, dir / "WoWCombatLog-010624_201500.txt")->kind, PassOverKind::Gone);
}

TEST(BackfillFiles, ProgressRoundTripsAndOnlyItsOwnerMayCarryItOn) {
    testing::TempDir dir;
    // a.txt is finished at 100 of 100 bytes and b.txt isn't. The path list adds c.txt, which has
    // no entry yet, and the state belongs to user u1.
    const BackfillState state{"http://127.0.0.1:4748",
                              "s1",
                              "http://127.0.0.1:4748/processor",
                              "party",
                              std::nullopt,
                              false,
                              {{"/l/a.txt", "a.txt", 100, true, 100}, {"/l/b.txt", "b.txt", 5, false, std::nullopt}},
                              {"/l/a.txt", "/l/b.txt", "/l/c.txt"},
                              "u1"};
    const auto path = backfill_state_path(dir.path());
    ASSERT_TRUE(write_backfill_state(path, state));
    // Reading back what was written gives an equal state.
    EXPECT_EQ(read_backfill_state(path).value(), state);
    // The numbers line up with one finished entry (a) and the two paths that paths_to_go returns
    // as still to go.
    EXPECT_EQ(carry_on_offer(dir.path(), state.server, "u1"), (CarryOnOffer{"party", 1, 2}));
    EXPECT_EQ(paths_to_go(state), (std::vector<std::string>{"/l/b.txt", "/l/c.txt"}));
    // Only the same user on the same server is offered to carry on.
    EXPECT_FALSE(carry_on_offer(dir.path(), state.server, "u2"));
    EXPECT_FALSE(carry_on_offer(dir.path(), "http://other", "u1"));

    // Cut off, damaged, or missing a required key: no offer, and the error doesn't repeat the file.
    const std::string whole = testing::read_file(path);
    // Three damaged forms: the file cut in half, JSON that lacks the required keys, and a single
    // byte that isn't JSON.
    for (const std::string& damaged : {whole.substr(0, whole.size() / 2),
                                       std::string("{\"server\": \"x\", \"secret-ish\": 1}"), std::string("\x7f")}) {
        write_file(path, damaged);
        const auto read = read_backfill_state(path);
        ASSERT_FALSE(read) << damaged;
        // The error must echo neither the file's key names nor its paths.
        EXPECT_EQ(read.error().text.find("secret-ish"), std::string::npos) << read.error().text;
        EXPECT_EQ(read.error().text.find("/l/"), std::string::npos) << read.error().text;
        EXPECT_FALSE(carry_on_offer(dir.path(), state.server, "u1"));
    }
}

TEST(BackfillFiles, BackfilledKeepsTheNewest5000AndOneEntryPerLogAndUser) {
    std::vector<BackfilledLog> logs;
    // Fills the list to 5000 entries, /l/0 to /l/4999.
    for (int i = 0; i < 5000; ++i) logs.push_back({"/l/" + std::to_string(i), 1, std::nullopt, "u1"});
    // A 5001st entry pushes out the oldest, /l/0, and the new entry goes last.
    add_backfilled(logs, {"/l/new", 1, std::nullopt, "u1"});
    ASSERT_EQ(logs.size(), 5000u);
    EXPECT_EQ(logs.front().path, "/l/1");
    EXPECT_EQ(logs.back().path, "/l/new");
    // The same log moved (same key and size) replaces its entry; another user's entry stays.
    std::vector<BackfilledLog> keyed{{"/a", 10, "k1", "u1"}, {"/a", 10, "k1", "u2"}};
    // The same key, size and user replaces u1's old entry, and the replacement moves to the end.
    // u2's entry for the same key stays.
    add_backfilled(keyed, {"/b", 10, "k1", "u1"});
    EXPECT_EQ(keyed, (std::vector<BackfilledLog>{{"/a", 10, "k1", "u2"}, {"/b", 10, "k1", "u1"}}));
}

TEST(LogReaderTest, GzipLogsReadWholeAcrossMembersAndSeekBothWays) {
    testing::TempDir dir;
    const std::string text = version_line + damage_lines(300000);
    const auto path = dir / "WoWCombatLog.txt.gz";
    // Two members one after the other, as some tools write them.
    write_file(path, testing::gzip_of(text.substr(0, 100000), 1) + testing::gzip_of(text.substr(100000), 9));
    auto reader = LogReader::open(path, true);
    ASSERT_TRUE(reader);
    std::string back(text.size() + 10, '\0');
    std::size_t have = 0;
    for (;;) {
        // 7777 doesn't divide 100000, so one read straddles the join between the members.
        auto read = reader->read(back.data() + have, 7777);
        ASSERT_TRUE(read) << read.error().text;
        if (*read == 0) break;
        have += *read;
    }
    back.resize(have);
    EXPECT_EQ(back, text);
    // The seek lands in the second member, and the one after goes back into the first.
    EXPECT_EQ(reader->seek(250000).value(), 250000u);
    char piece[16];
    ASSERT_EQ(reader->read(piece, 16).value(), 16u);
    EXPECT_EQ(std::string(piece, 16), text.substr(250000, 16));
    EXPECT_EQ(reader->seek(5).value(), 5u);
    ASSERT_EQ(reader->read(piece, 16).value(), 16u);
    EXPECT_EQ(std::string(piece, 16), text.substr(5, 16));
    // A seek past the end stops at the text's length.
    EXPECT_EQ(reader->seek(text.size() + 100).value(), text.size());
}

TEST(LogReaderTest, PlainLogsPastFourGibibytesReadAtTheirOffsets) {
    testing::TempDir dir;
    const auto path = dir / "WoWCombatLog-010224_201500.txt";
    write_file(path, version_line);
    // Sparse: the file system stores only the first line and the last.
    const std::uint64_t large = (4ULL << 30) + 777;
    std::filesystem::resize_file(path, large);
    {
        // The append comes after the resize, so the last line starts exactly at offset large.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "the last line\n";
    }
    auto reader = LogReader::open(path, false);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->seek(large).value(), large);
    char tail[64];
    // Only the 14 bytes of the last line remain, fewer than the 64 asked for.
    ASSERT_EQ(reader->read(tail, sizeof tail).value(), 14u);
    EXPECT_EQ(std::string(tail, 14), "the last line\n");
    EXPECT_EQ(reader->position(), large + 14);
    // A seek past the end stops at the file's end, large + 14.
    EXPECT_EQ(reader->seek(large * 2).value(), large + 14);
    // The zero-filled middle doesn't affect reading the first line.
    EXPECT_TRUE(is_version_line(read_first_line(path, false).value()));
}

TEST(LogReaderTest, CutOffAndDamagedGzipFailWithTheirOwnSentences) {
    testing::TempDir dir;
    const std::string text = version_line + damage_lines(200000);
    const std::string good = testing::gzip_of(text, 6);
    std::string damaged = good;
    // Flips bits in 40 bytes inside the compressed stream, leaving the start of the file intact.
    for (std::size_t i = 100; i < 140; ++i) damaged[i] = char(damaged[i] ^ 0x5a);
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {{good.substr(0, good.size() / 2), "the gzip data ends early: the file is cut off"},
                 {good.substr(0, good.size() - 3), "the gzip data ends early: the file is cut off"},
                 {damaged, "the gzip data is damaged"},
                 {"", "the gzip data ends early: the file is cut off"}};
    for (const auto& c : cases) {
        const auto path = dir / "WoWCombatLog.txt.gz";
        write_file(path, c.bytes);
        auto reader = LogReader::open(path, true);
        ASSERT_TRUE(reader);
        std::string sink(1 << 20, '\0');
        std::optional<std::string> failure;
        // At most 100 reads of up to 1 MiB, stopping at the first error. A clean end leaves
        // failure empty, which fails the comparison below.
        for (int i = 0; i < 100 && !failure; ++i) {
            auto read = reader->read(sink.data(), sink.size());
            if (!read) {
                failure = read.error().text;
            } else if (*read == 0) {
                break;
            }
        }
        EXPECT_EQ(failure, c.text);
    }
}

}  // namespace
}  // namespace corvane
