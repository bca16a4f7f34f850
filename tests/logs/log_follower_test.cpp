// The follower on real files in temp folders, with time passed in: no test
// waits for the grace or the linger.
#include "agent/logs/log_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "agent/base/fnv1a.h"
#include "agent/logs/log_key.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace follow_event {

// Readable failures: a Data event shows its offset, size and first bytes.
void PrintTo(const NewLog& e, std::ostream* out) {
    *out << "NewLog(" << (e.key ? key_text(*e.key) : "no key") << ", " << e.path << ", start " << e.start
         << ", first line " << (e.first_line ? *e.first_line : "none") << (e.restarted ? ", restarted" : "") << ")";
}
void PrintTo(const Data& e, std::ostream* out) {
    *out << "Data(offset " << e.offset << ", " << e.bytes.size() << " bytes: " << e.bytes.substr(0, 40) << ")";
}
void PrintTo(const Renamed& e, std::ostream* out) { *out << "Renamed(" << e.old_path << " -> " << e.new_path << ")"; }
void PrintTo(const MovedOut& e, std::ostream* out) { *out << "MovedOut(" << e.path << ", " << e.read_up_to << ")"; }
void PrintTo(const Back& e, std::ostream* out) { *out << "Back(" << e.path << ", " << e.position << ")"; }
void PrintTo(const Older& e, std::ostream* out) {
    *out << "Older(" << e.path << (e.followed ? ", followed" : "") << ")";
}

}  // namespace follow_event

namespace {

using namespace std::chrono_literals;
using Events = std::vector<FollowEvent>;
using follow_event::Back;
using follow_event::Data;
using follow_event::MovedOut;
using follow_event::NewLog;
using follow_event::Older;
using follow_event::Renamed;
namespace fs = std::filesystem;

const std::string header =
    "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n";
const std::string damage =
    "12/14/2026 20:16:02.410-5  SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0,"
    "Creature-0-4218-2661-9671-210269-0000CDF1A1,\"Hired Muscle\",0x10a48,0x0,463218,\"Volatile Keg\",0x4,"
    "Creature-0-4218-2661-9671-210269-0000CDF1A1,0000000000000000,7384075,10559560,0,0,42857,0,0,0,1,0,0,0,2620.45,"
    "-4892.46,2335,4.9466,80,173548,97211,-1,4,0,0,0,nil,nil,nil,AOE\n";

void append(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The key the follower gives a log: none under Wine, which keeps no creation times.
std::optional<std::uint64_t> key_of(const fs::path& path) {
    if (testing::under_wine()) return std::nullopt;
    auto facts = platform::file_facts(path);
    return log_key(facts->identity, *facts->created);
}

// The follower lets go of a log between polls so that other programs may
// move or delete it.
using testing::handles_on;

class Follower : public ::testing::Test {
protected:
    testing::TempDir dir;
    const fs::path logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    const fs::path log = logs / "WoWCombatLog-121426_201500.txt";
    Instant now = Instant{} + 1000h;
    Events events;

    Follower() { fs::create_directories(logs); }

    Result<void, FollowError> poll(LogFollower& follower) {
        return follower.poll(now, [this](FollowEvent&& event) { events.push_back(std::move(event)); });
    }
    Events take() { return std::exchange(events, {}); }

    // A follower that has read the whole of a log written from the start.
    LogFollower following(const std::string& text, std::uint64_t limit = LogFollower::live_read_limit) {
        testing::write_file(log, text);
        LogFollower follower(logs, false, limit);
        EXPECT_TRUE(poll(follower));
        EXPECT_EQ(take(), (Events{NewLog{key_of(log), log, 0, std::nullopt, false}, Data{text, 0}}));
        return follower;
    }
};

TEST_F(Follower, AnEmptyFolderGivesNothingUntilTheFirstLogAppears) {
    LogFollower follower(logs, true, LogFollower::live_read_limit);
    ASSERT_TRUE(poll(follower));
    EXPECT_TRUE(take().empty());

    // Logs appearing after the first poll are read from their start.
    testing::write_file(log, header + damage);
    now += 500ms;
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{NewLog{key_of(log), log, 0, std::nullopt, false}, Data{header + damage, 0}}));
    now += 500ms;
    ASSERT_TRUE(poll(follower));
    EXPECT_TRUE(take().empty());
}

TEST_F(Follower, OnlyFilesNamedAsTheGameNamesLogsAreFollowed) {
    // Names differing only in case are other files only where names keep their case.
    std::vector<std::string> others = {"WoWCombatLog-1.txt.gz", "CombatLog.txt"};
    if (!testing::on_windows) others.insert(others.end(), {"WoWCombatLog.TXT", "wowcombatlog.txt"});
    for (const auto& name : others) testing::write_file(logs / name, header);
    fs::create_directories(logs / "WoWCombatLog-010125_120000.txt");
    testing::write_file(logs / "RaiderIO" / "WoWCombatLog-010125_110000.txt", header);
    LogFollower follower(logs, false, LogFollower::live_read_limit);
    ASSERT_TRUE(poll(follower));
    EXPECT_TRUE(take().empty());

    const auto plain = logs / "WoWCombatLog.txt";
    testing::write_file(plain, header);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{NewLog{key_of(plain), plain, 0, std::nullopt, false}, Data{header, 0}}));
}

TEST_F(Follower, StartingAtTheEndKeepsTheLastVersionLineAndLeavesAPartLineToRead) {
    // Long enough that lines, and the version line, cross the 8 KiB reads.
    std::string text = header;
    while (text.size() < 8192 - 40) text += damage;
    const std::string later_header = "12/14/2026 21:00:00.000-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n";
    text += later_header;
    text += std::string(20000, 'x') + "\n";  // a line longer than the buffer
    text += "12/14/2026 21:00:01.000-5 COMBAT_LOG_VERSION with one space\n";
    while (text.size() < 30000) text += damage;
    const std::string part = "12/14/2026 21:05:00.000-5  SPELL_DAM";
    testing::write_file(log, text + part);

    LogFollower follower(logs, true, LogFollower::live_read_limit);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{NewLog{key_of(log), log, text.size(), later_header, false}, Data{part, text.size()}}));
}

TEST_F(Follower, AVersionLineTooLongToSendAheadOrMissingGivesNoFirstLine) {
    const std::string cases[] = {
        damage + damage,
        header + damage + "  COMBAT_LOG_VERSION" + std::string(5000, ',') + "\n" + damage,
        // The marker of a long line across the 8 KiB reads.
        header + std::string(8192 - header.size() - 10, 'x') + "  COMBAT_LOG_VERSION,22\n" + damage,
    };
    for (const std::string& text : cases) {
        testing::write_file(log, text);
        LogFollower follower(logs, true, LogFollower::live_read_limit);
        ASSERT_TRUE(poll(follower));
        const Events seen = take();
        ASSERT_EQ(seen.size(), 1u);
        const auto* opened = std::get_if<NewLog>(&seen[0]);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->start, text.size());
        // The header further up isn't taken instead: the last version line decides.
        EXPECT_EQ(opened->first_line, std::nullopt);
    }
}

TEST_F(Follower, ABigLogIsReadInStepsOfTheReadLimit) {
    std::string text;
    text.reserve(20 * 1048576);
    text = header;
    while (text.size() < 20 * 1048576) text += damage;
    text.resize(20 * 1048576);
    testing::write_file(log, text);

    LogFollower follower(logs, false, LogFollower::live_read_limit);
    std::string read;
    const std::vector<std::pair<std::uint64_t, bool>> steps = {{8388608, true}, {8388608, true}, {4194304, false}};
    for (const auto& [size, more] : steps) {
        ASSERT_TRUE(poll(follower));
        const auto seen = take();
        ASSERT_FALSE(seen.empty());
        const auto& data = std::get<Data>(seen.back());
        EXPECT_EQ(data.offset, read.size());
        EXPECT_EQ(data.bytes.size(), size);
        EXPECT_EQ(follower.more_pending(), more);
        read += data.bytes;
    }
    EXPECT_TRUE(read == text);
    ASSERT_TRUE(poll(follower));
    EXPECT_TRUE(take().empty());
}

TEST_F(Follower, TheNewestStampIsChosenAndEqualStampsGoToThePathThatSortsLast) {
    const auto earlier = logs / "WoWCombatLog-121426_180000.txt";
    const auto later = logs / "WoWCombatLog-121426_190000.txt";
    struct Case {
        const char* name;
        fs::file_time_type earlier_written;
        fs::file_time_type later_written;
        fs::path chosen;
    };
    // Written well after they were made, so that the write time is the stamp.
    const auto base = fs::file_time_type::clock::now() + std::chrono::hours(24);
    const Case cases[] = {
        {"equal stamps", base, base, later},
        {"the newer stamp", base + 1s, base, earlier},
    };
    for (const auto& c : cases) {
        testing::write_file(earlier, header);
        testing::write_file(later, header);
        fs::last_write_time(earlier, c.earlier_written);
        fs::last_write_time(later, c.later_written);
        LogFollower follower(logs, false, LogFollower::live_read_limit);
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(take(), (Events{NewLog{key_of(c.chosen), c.chosen, 0, std::nullopt, false}, Data{header, 0}}))
            << c.name;
        // The other one was in the folder already: it isn't taken up later.
        now += 500ms;
        ASSERT_TRUE(poll(follower));
        EXPECT_TRUE(take().empty()) << c.name;
        fs::remove(earlier);
        fs::remove(later);
    }
}

TEST_F(Follower, TheCurrentLogIsReadToItsEndBeforeTheNextOneBegins) {
    const std::string first = std::string(40, 'a');
    auto follower = following(first.substr(0, 10), 16);
    append(log, first.substr(10));
    const auto newer = logs / "WoWCombatLog-121426_213000.txt";
    testing::write_file(newer, header);

    // The newer log waits while the current one fills the read limit.
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Data{first.substr(10, 16), 10}}));
    EXPECT_TRUE(follower.has_next());
    EXPECT_TRUE(follower.more_pending());

    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Data{first.substr(26), 26}, NewLog{key_of(newer), newer, 0, std::nullopt, false},
                              Data{header.substr(0, 16), 0}}));
    EXPECT_FALSE(follower.has_next());

    // The game doesn't write to a log once it has begun another.
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Data{header.substr(16, 16), 16}}));
}

// A log put in the folder while the game writes its own (copied, moved or
// unpacked in to go up as an older log) is the game's new log only when it
// was written after the followed one; should the followed log grow after a
// switch all the same, the switch was wrong and the follower goes back.
TEST_F(Follower, LogsPutInTheFolderLaterAreTheGamesOnlyWhenNewer) {
    const auto played_long_ago = fs::file_time_type::clock::now() - 200h;
    struct Case {
        const char* name;
        std::string file_name;
        std::function<void(const fs::path&, const std::string&)> put;
        bool older;
    };
    const auto copy_keeping_time = [&](const fs::path& path, const std::string& text) {
        testing::write_file(path, text);
        fs::last_write_time(path, played_long_ago);
    };
    const auto move_in = [&](const fs::path& path, const std::string& text) {
        const auto kept = logs / "Kept" / path.filename();
        fs::create_directories(kept.parent_path());
        copy_keeping_time(kept, text);
        fs::rename(kept, path);
    };
    // Unpacked or copied without its times: written now, but its name says when it was played.
    const auto fresh = [&](const fs::path& path, const std::string& text) { testing::write_file(path, text); };
    const Case cases[] = {
        {"a copy keeping its last write", "WoWCombatLog-120526_213000.txt", copy_keeping_time, true},
        {"a plain name keeping its last write", "WoWCombatLog.txt", copy_keeping_time, true},
        {"moved in from a subfolder", "WoWCombatLog-120126_180000.txt", move_in, true},
        {"unpacked, named 300 hours before", "WoWCombatLog-120226_090000.txt", fresh, true},
        {"fresh, named within a day (another time zone)", "WoWCombatLog-121426_190000.txt", fresh, false},
        {"fresh, with the plain name", "WoWCombatLog.txt", fresh, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(logs);
        fs::create_directories(logs);
        take();
        const std::string text = header + damage;
        auto follower = following(text);
        const auto other = logs / c.file_name;
        const std::string other_text =
            header + "12/05/2026 21:30:01.000-5  ZONE_CHANGE,2661,\"Cinderbrew Meadery\",8\n";
        c.put(other, other_text);
        now += 500ms;
        ASSERT_TRUE(poll(follower));
        if (c.older) {
            EXPECT_EQ(take(), (Events{Older{key_of(other), other, false}}));
        } else {
            EXPECT_EQ(take(), (Events{NewLog{key_of(other), other, 0, std::nullopt, false}, Data{other_text, 0}}));
        }

        // The game writes on: every byte of its log is read, and a log taken
        // for the game's by mistake is given up.
        append(log, damage);
        now += 500ms;
        ASSERT_TRUE(poll(follower));
        if (c.older) {
            EXPECT_EQ(take(), (Events{Data{damage, text.size()}}));
        } else {
            EXPECT_EQ(take(),
                      (Events{Older{key_of(other), other, true},
                              NewLog{key_of(log), log, text.size(), std::nullopt, false}, Data{damage, text.size()}}));
        }
        EXPECT_EQ(follower.current_path(), log);
        // Set aside for good: not taken up again, whatever is added to it.
        append(other, damage);
        append(log, header);
        now += 500ms;
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(take(), (Events{Data{header, text.size() + damage.size()}}));
    }
}

// The game's own new log leaves the old one watched, never read again unless
// the game adds to it; a log left long ago is watched no longer once moved away.
TEST_F(Follower, AfterTheGamesNewLogTheOldOneIsWatchedNotRead) {
    auto follower = following(header);
    const auto newer = logs / "WoWCombatLog-121426_213000.txt";
    testing::write_file(newer, header);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{NewLog{key_of(newer), newer, 0, std::nullopt, false}, Data{header, 0}}));
    for (int i = 0; i < 3; ++i) {
        now += 500ms;
        append(newer, damage);
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(take(), (Events{Data{damage, header.size() + i * damage.size()}}));
    }
    // Moved away by another program and written to there: not the game's to follow.
    const auto raider_io = logs / "RaiderIO" / log.filename();
    fs::create_directories(raider_io.parent_path());
    fs::rename(log, raider_io);
    ASSERT_TRUE(poll(follower));
    append(raider_io, damage);
    ASSERT_TRUE(poll(follower));
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(follower.current_path(), newer);
}

// A newer log waiting changes nothing for a current log that goes missing:
// it gets its grace and is looked for nearby, and where it turns up it is
// read to its end before the newer one begins.
TEST_F(Follower, AMissingCurrentLogGetsItsGraceAndIsLookedForEvenWithANewerLogWaiting) {
    const auto newer = logs / "WoWCombatLog-121426_213000.txt";
    const auto raider_io = logs / "RaiderIO" / log.filename();
    const auto renamed = logs / "WoWCombatLog-121426_201500 (1).txt";
    struct Case {
        const char* name;
        std::function<void()> take_away;
        std::optional<fs::path> found_at;  // none: gone for good
        Duration found_after;
    };
    // A log is found nearby by its identity, which Wine doesn't give; and
    // Wine keeps a deleted file's name while it is open.
    if (testing::under_wine()) {
        GTEST_SKIP() << testing::no_log_key_under_wine << "; and Wine keeps a deleted file's name while it is open";
    }
    const Case cases[] = {
        {"moved into a subfolder", [&] { fs::create_directories(raider_io.parent_path()), fs::rename(log, raider_io); },
         raider_io, 10s},
        {"renamed in the folder", [&] { fs::rename(log, renamed); }, renamed, 0s},
        {"deleted", [&] { fs::remove(log); }, std::nullopt, 10s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's follower has let go of its logs by now (Windows
        // keeps a folder with an open file in it).
        fs::remove_all(logs);
        fs::create_directories(logs);
        take();
        // Behind: the current log has more to read than one poll takes.
        const std::string text = header + damage + damage;
        auto follower = following(text.substr(0, 16), 16);
        append(log, text.substr(16));
        testing::write_file(newer, header);
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(take(), (Events{Data{text.substr(16, 16), 16}}));
        ASSERT_TRUE(follower.has_next());

        c.take_away();
        const auto moved_to = c.found_at.value_or(log);
        if (c.found_after > 0s) {
            ASSERT_TRUE(poll(follower));
            now += c.found_after - 1ms;
            ASSERT_TRUE(poll(follower));
            EXPECT_TRUE(take().empty());
            EXPECT_TRUE(follower.has_next());
            now += 1ms;
        }
        Events seen;
        for (int i = 0; i < 100 && follower.has_next(); ++i) {
            ASSERT_TRUE(poll(follower));
            for (auto& event : take()) seen.push_back(std::move(event));
        }
        ASSERT_FALSE(seen.empty());
        if (c.found_at) {
            EXPECT_EQ(seen.front(), FollowEvent(Renamed{log, moved_to}));
            std::string read;
            for (const auto& event : seen) {
                if (const auto* data = std::get_if<Data>(&event); data && read.size() < text.size() - 32) {
                    EXPECT_EQ(data->offset, 32 + read.size());
                    read += data->bytes;
                }
            }
            EXPECT_EQ(read, text.substr(32));
        } else {
            EXPECT_EQ(seen.front(), FollowEvent(MovedOut{log, 32}));
        }
        const auto announced =
            std::find(seen.begin(), seen.end(), FollowEvent(NewLog{key_of(newer), newer, 0, std::nullopt, false}));
        EXPECT_NE(announced, seen.end());
        EXPECT_EQ(follower.current_path(), newer);
    }
}

// Logs the game starts while the owner is behind are each read, in the order
// the game made them; the ones there before the first look are not.
TEST_F(Follower, EveryLogTheGameStartsLaterIsReadOldestFirst) {
    const auto older = logs / "WoWCombatLog-121426_180000.txt";
    testing::write_file(older, header);
    auto follower = following(header);
    const std::vector<fs::path> later = {logs / "WoWCombatLog-121426_210000.txt",
                                         logs / "WoWCombatLog-121426_220000.txt",
                                         logs / "WoWCombatLog-121426_230000.txt"};
    for (const auto& path : later) testing::write_file(path, path.filename().string() + "\n");
    Events expected;
    for (const auto& path : later) {
        expected.push_back(NewLog{key_of(path), path, 0, std::nullopt, false});
        expected.push_back(Data{path.filename().string() + "\n", 0});
    }
    Events seen;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(poll(follower));
        for (auto& event : take()) seen.push_back(std::move(event));
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(Follower, TheGameStartingTheLogOverIsARestart) {
    const std::string first = header + damage;
    const std::string second = "12/14/2026 21:40:00.000-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n" + damage;
    struct Case {
        const char* name;
        std::function<void()> start_over;
        std::string now_holds;
        bool new_file;
    };
    const Case cases[] = {
        {"cut short and written again", [&] { testing::write_file(log, header); }, header, false},
        // Between two looks, with as much written again as was read: only the
        // bytes before the position tell.
        {"cut short and written past where it was read", [&] { testing::write_file(log, second + damage + damage); },
         second + damage + damage, false},
        {"another, longer file under the name", [&] { fs::remove(log), testing::write_file(log, first + damage); },
         first + damage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another file is told by its identity, which Wine doesn't give.
        if (c.new_file && testing::under_wine()) continue;
        auto follower = following(first);
        const auto key = key_of(log);
        c.start_over();
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(key_of(log) != key, c.new_file);
        EXPECT_EQ(take(), (Events{NewLog{key_of(log), log, 0, std::nullopt, true}, Data{c.now_holds, 0}}));
        // Read on normally from there.
        append(log, damage);
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(take(), (Events{Data{damage, c.now_holds.size()}}));
        fs::remove(log);
    }
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
}

TEST_F(Follower, BytesBeforeARewindAreLearntAgainNotTakenForARestart) {
    auto follower = following(header + damage);
    follower.seek(10);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Data{(header + damage).substr(10), 10}}));
    append(log, damage);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Data{damage, header.size() + damage.size()}}));
}

TEST_F(Follower, ARenameInsideTheFolderIsFollowedAndFreesTheOldName) {
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    const auto plain = logs / "WoWCombatLog.txt";
    testing::write_file(plain, header);
    LogFollower follower(logs, false, LogFollower::live_read_limit);
    ASSERT_TRUE(poll(follower));
    take();

    const auto renamed = logs / "WoWCombatLog-121426_201500.txt";
    fs::rename(plain, renamed);
    append(renamed, damage);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Renamed{plain, renamed}, Data{damage, header.size()}}));

    // The game starts a new log under the plain name.
    testing::write_file(plain, header);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{NewLog{key_of(plain), plain, 0, std::nullopt, false}, Data{header, 0}}));
}

TEST_F(Follower, ALogMovedIntoASubfolderIsFoundThereAfterTheGrace) {
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    struct Case {
        const char* folder;
        std::string name;
    };
    const Case cases[] = {
        {"RaiderIO", log.filename().string()},
        {"Backup", "Archive-" + log.filename().string()},
    };
    for (const auto& c : cases) {
        auto follower = following(header);
        const auto moved = logs / c.folder / c.name;
        fs::create_directories(moved.parent_path());
        fs::rename(log, moved);

        ASSERT_TRUE(poll(follower));
        now += 9s + 999ms;
        ASSERT_TRUE(poll(follower));
        EXPECT_TRUE(take().empty()) << c.folder;

        append(moved, damage);
        now += 1ms;
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(take(), (Events{Renamed{log, moved}, Data{damage, header.size()}})) << c.folder;

        // The moved log's handle lingers for a minute after its last data.
        EXPECT_EQ(handles_on(moved), 1) << c.folder;
        now += 59s;
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(handles_on(moved), 1) << c.folder;
        now += 1s;
        ASSERT_TRUE(poll(follower));
        EXPECT_EQ(handles_on(moved), 0) << c.folder;
        EXPECT_TRUE(take().empty());
        fs::remove_all(moved.parent_path());
    }
}

TEST_F(Follower, AnotherLogUnderTheMovedLogsOldNameIsFollowed) {
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    auto follower = following(header);
    const auto moved = logs / "RaiderIO" / log.filename();
    fs::create_directories(moved.parent_path());
    fs::rename(log, moved);
    ASSERT_TRUE(poll(follower));
    now += 10s;
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Renamed{log, moved}}));

    testing::write_file(log, damage);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{NewLog{key_of(log), log, 0, std::nullopt, false}, Data{damage, 0}}));
}

TEST_F(Follower, ADeletedLogIsMovedOutAndRecognisedWhenItComesBack) {
    auto follower = following(header);
    // Kept outside the logs folder under another name: the same file, to put back.
    const auto kept = dir / "kept.txt";
    fs::create_hard_link(log, kept);
    fs::remove(log);

    ASSERT_TRUE(poll(follower));
    now += 10s;
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{MovedOut{log, header.size()}}));
    EXPECT_EQ(follower.current_path(), std::nullopt);
    now += 10s;
    ASSERT_TRUE(poll(follower));
    EXPECT_TRUE(take().empty());

    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    append(kept, damage);
    fs::create_hard_link(kept, log);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Back{log, header.size()}, Data{damage, header.size()}}));
}

TEST_F(Follower, ANewFileWhereTheLostLogWasIsANewLog) {
    auto follower = following(header);
    fs::remove(log);
    ASSERT_TRUE(poll(follower));
    now += 10s;
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{MovedOut{log, header.size()}}));

    testing::write_file(log, damage);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{NewLog{key_of(log), log, 0, std::nullopt, false}, Data{damage, 0}}));
}

TEST_F(Follower, HandlesAreClosedBetweenPollsUnlessMoreIsWaiting) {
    testing::write_file(log, header + damage);
    LogFollower follower(logs, false, 64);
    ASSERT_TRUE(poll(follower));
    EXPECT_TRUE(follower.more_pending());
    EXPECT_EQ(handles_on(log), 1);
    while (follower.more_pending()) ASSERT_TRUE(poll(follower));
    EXPECT_EQ(handles_on(log), 0);
}

TEST_F(Follower, SeekRewindsAndReadsAtOnce) {
    auto follower = following(header);
    follower.seek(10);
    EXPECT_TRUE(follower.more_pending());
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Data{header.substr(10), 10}}));
    EXPECT_EQ(follower.position(), header.size());

    // A log that is gone when the rewind is read has nothing waiting: its
    // owner doesn't poll again and again through the grace.
    const auto aside = dir / "aside.txt";
    fs::rename(log, aside);
    follower.seek(10);
    ASSERT_TRUE(poll(follower));
    EXPECT_FALSE(follower.more_pending());
    EXPECT_EQ(follower.position(), 10u);
    fs::rename(aside, log);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(take(), (Events{Data{header.substr(10), 10}}));
}

TEST_F(Follower, AMissingLogsFolderIsAFolderErrorUntilItAppears) {
    const auto missing = dir / "Elsewhere" / "Logs";
    LogFollower follower(missing, true, LogFollower::live_read_limit);
    auto polled = poll(follower);
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().kind, FollowError::Kind::Folder);
    EXPECT_TRUE(polled.error().folder_missing);
    EXPECT_EQ(polled.error().worded(), "reading the logs folder " + missing.string() + ": No such file or directory");

    // The game makes the folder with its first log, which is read from its start.
    testing::write_file(missing / "WoWCombatLog.txt", header);
    ASSERT_TRUE(poll(follower));
    EXPECT_EQ(
        take(),
        (Events{NewLog{key_of(missing / "WoWCombatLog.txt"), missing / "WoWCombatLog.txt", 0, std::nullopt, false},
                Data{header, 0}}));
}

TEST(LogKey, IsFnv1aOverVolumeIndexAndCreationTime) {
    EXPECT_EQ(key_text(fnv1a_64("")), "cbf29ce484222325");
    EXPECT_EQ(key_text(fnv1a_64("a")), "af63dc4c8601ec8c");
    const WallTime created =
        WallTime{} + std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(1700000000123456789LL));
    EXPECT_EQ(key_text(log_key({0x0102030405060708, 0x1112131415161718}, created)), "a5b6db51a195bdf1");
    // Before 1970 the upper half of the time carries the sign.
    const WallTime before = WallTime{} - std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(5));
    EXPECT_EQ(key_text(log_key({1, 2}, before)), "26382038188796d2");
    EXPECT_EQ(key_text(1), "0000000000000001");
}

TEST(LogListing, NamesTheGameWrites) {
    const std::pair<const char*, bool> names[] = {
        {"WoWCombatLog.txt", true},  {"WoWCombatLog-121426_201500.txt", true}, {"WoWCombatLog.TXT", false},
        {"wowcombatlog.txt", false}, {"WoWCombatLog-1.txt.gz", false},         {"WoWCombatLog", false},
    };
    for (const auto& [name, is_log] : names) EXPECT_EQ(is_combat_log_name(name), is_log) << name;
}

}  // namespace
}  // namespace corvane
