// The archive pass on real files: which logs move, the gzip copy that must
// read back as the log before the log goes, and what a pass leaves alone.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "agent/base/text.h"
#include "platform/file_lock.h"
#include "tests/archive/archive_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

class ArchivePass : public testing::ArchiveFixture {};

// One log's setup and expected fate. The defaults describe a log that should move, yet `moves`
// defaults to false, so every case but the first changes exactly one field and must leave the log
// in place.
struct CandidateCase {
    const char* what;
    std::string name = "WoWCombatLog-121026_201500.txt";
    std::string bytes = testing::combat_lines(5000);
    // 13 hours sits above the minimum age, which the 11-hour case falls below, so the minimum lies
    // between the two.
    Duration age = 13h;
    std::optional<std::uint64_t> stored;  // of the log's size: none for all of it
    bool recorded = true;
    // When false, the upload record keeps `stored` empty, so the pass can't tell how much of the
    // log was sent.
    bool stored_known = true;
    bool followed = false;
    bool moves = false;
};

TEST_F(ArchivePass, OnlyLogsSentWholeOldAndNotTheNewestMove) {
    const CandidateCase cases[] = {
        {.what = "sent whole, old enough", .moves = true},
        {.what = "sent in part", .stored = 4000},
        {.what = "sent, its size not recorded", .stored_known = false},
        {.what = "never sent", .recorded = false},
        {.what = "WoWCombatLog.txt", .name = "WoWCombatLog.txt", .age = 24 * 400h},
        {.what = "younger than the minimum age", .age = 11h},
        {.what = "the followed log", .followed = true},
        {.what = "empty", .bytes = ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive folder lives inside the logs folder, as the folder listing in the gzip test
        // shows. Removing the logs folder therefore also clears any archive folder an earlier case
        // made, and the "no folder" check below sees only this case's doing.
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        names = {};
        const auto log = add_log(c.name, c.bytes, c.age);
        if (c.recorded) {
            // The record starts with no stored size; the next line fills it with the case's
            // partial size (4000, short of the log) or the log's whole byte count.
            names.uploads.push_back({"s1", key_of(log), c.name, std::nullopt});
            if (c.stored_known) names.uploads.back().stored = c.stored ? *c.stored : c.bytes.size();
            ASSERT_TRUE(write_names_file(uploads, names));
        }
        // A newer log, sent whole and old enough too, made last: the newest by both times.
        const auto newest = add_log("WoWCombatLog-121126_201500.txt", "newest\n", 12h + 30min);
        // The newer log is recorded as sent whole and is old enough, so only being the newest
        // keeps it. That it survives every case shows the newest log never moves, even beside a
        // 400-day-old WoWCombatLog.txt.
        uploaded(newest);

        auto in = input();
        // Following the candidate itself is the only difference in that case.
        if (c.followed) in.followed = log;
        const auto outcome = run_archive_pass(in);

        EXPECT_TRUE(std::filesystem::exists(newest));
        EXPECT_EQ(read_file(newest), "newest\n");
        if (c.moves) {
            EXPECT_FALSE(std::filesystem::exists(log));
            // The archive reads back as exactly the log's bytes before the log is gone.
            EXPECT_EQ(archived_bytes(log), c.bytes);
            // Sizes round up to whole kilobytes, so a 4-byte log still reports "1 KB" (see the
            // leftovers test). The compressed figure is taken from the archive actually written.
            EXPECT_EQ(texts(outcome), std::vector<std::string>{fmt::format(
                                          "archived {} into {} (5 KB, {} KB compressed)", log.string(),
                                          archive_of(log).string(),
                                          kilobytes_rounded_up(std::filesystem::file_size(archive_of(log))))});
        } else {
            EXPECT_EQ(read_file(log), c.bytes);
            // A log left in place yields no per-log outcome at all, not even a note.
            EXPECT_TRUE(outcome.logs.empty());
            // A pass with nothing to do makes no folder and takes no lock.
            EXPECT_FALSE(std::filesystem::exists(archive_folder));
        }
    }
}

TEST_F(ArchivePass, TheArchiveIsOneGzipMemberAtLevelSixWithoutAFileName) {
    // A size that is not a whole number of mebibytes, so the copy ends on a short final piece.
    const std::string bytes = testing::combat_lines(3 * 1048576 + 17);
    const auto old = add_log("WoWCombatLog-121026_201500.txt", bytes, 20h);
    uploaded(old);
    // A newer, never-sent log makes the old one not the newest, and it stays itself.
    add_log("WoWCombatLog-121126_201500.txt", "newer, never sent\n", 13h);

    const auto outcome = pass();

    ASSERT_EQ(outcome.logs.size(), 1u);
    const std::string archive = read_file(archive_of(old));
    // A gzip member needs at least its 10-byte header and 8-byte trailer.
    ASSERT_GE(archive.size(), 18u);
    // The gzip magic bytes followed by compression method 8 (deflate).
    EXPECT_EQ(archive.substr(0, 3), "\x1f\x8b\x08");
    // Bit 3 of the header's flag byte is FNAME; it must be clear.
    EXPECT_EQ(archive[3] & 0x08, 0) << "no file name in the header";
    EXPECT_EQ(testing::gunzip(archive), bytes);
    // Combat lines repeat heavily, so at level six the archive comes in under a third of the log.
    EXPECT_LT(archive.size(), bytes.size() / 3);
    // The lock file stays in the folder after the pass. The listing is in byte order, where
    // upper-case W sorts before a.
    EXPECT_EQ(names_in(archive_folder), (std::vector<std::string>{"WoWCombatLog-121026_201500.txt.gz", "archiving.lock"}));
    // The moved log is gone from the logs folder, leaving only the archive folder and the newer
    // log.
    EXPECT_EQ(names_in(logs), (std::vector<std::string>{"Corvane archive", "WoWCombatLog-121126_201500.txt"}));
}

TEST_F(ArchivePass, NothingMovesWhileALogWasWrittenLately) {
    const auto old = add_log("WoWCombatLog-121026_201500.txt", "old\n", 20h);
    uploaded(old);
    // A newest log written 9 minutes ago, or stamped 5 minutes in the future, both count as
    // written lately. In either case the whole pass does nothing, even for an old log that is
    // otherwise eligible.
    for (const Duration newest_age : {Duration(9min), Duration(-5min)}) {
        SCOPED_TRACE(newest_age.count());
        // The same name is rewritten each round, which resets its age.
        add_log("WoWCombatLog-121126_201500.txt", "being played\n", newest_age);
        const auto outcome = pass();
        EXPECT_TRUE(outcome.logs.empty());
        EXPECT_TRUE(pass_notes(outcome).empty());
        EXPECT_FALSE(std::filesystem::exists(archive_folder));
        EXPECT_EQ(read_file(old), "old\n");
    }
}

TEST_F(ArchivePass, AnArchiveAlreadyThereIsTakenOnlyWhenItHoldsTheLog) {
    const std::string bytes = testing::combat_lines(70000);
    struct Case {
        const char* what;
        std::string there;
        bool taken;
    };
    // Only an archive that decompresses to exactly the log's bytes counts. A different log, a
    // truncated gzip stream or plain text all leave the log where it is.
    const Case cases[] = {
        {"the same bytes", testing::gzip_of(bytes), true},
        {"other bytes", testing::gzip_of(bytes + "x"), false},
        {"cut off", testing::gzip_of(bytes).substr(0, 2000), false},
        {"not gzip", bytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This also clears the archive and the lock left by the previous case, so each case meets
        // only its own preexisting file.
        std::filesystem::remove_all(logs);
        names = {};
        const auto log = add_log("WoWCombatLog-121026_201500.txt", bytes, 20h);
        uploaded(log);
        add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);
        write_file(archive_of(log), c.there);

        const auto outcome = pass();

        // Whether taken or refused, the file already there keeps its bytes.
        EXPECT_EQ(read_file(archive_of(log)), c.there) << "an archive there is never rewritten";
        // The log goes only when the existing archive holds it.
        EXPECT_EQ(std::filesystem::exists(log), !c.taken);
        if (c.taken) {
            EXPECT_TRUE(std::holds_alternative<archive_outcome::Archived>(outcome.logs.at(0)));
        } else {
            EXPECT_EQ(read_file(log), bytes);
            EXPECT_EQ(texts(outcome), std::vector<std::string>{fmt::format(
                                          "couldn't archive {}: {} is already there and isn't a copy of it (left "
                                          "alone); trying again later",
                                          log.string(), archive_of(log).string())});
        }
    }
}

TEST_F(ArchivePass, QuittingMidCopyLeavesTheLogAndNoPartialFile) {
    const std::string bytes = testing::combat_lines(4 * 1048576);
    const auto log = add_log("WoWCombatLog-121026_201500.txt", bytes, 20h);
    uploaded(log);
    add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);
    auto in = input();
    // Raising the fixture's quit flag at the first copying step makes the pass stop partway
    // through a 4 MiB copy.
    in.observe = [&](ArchiveStep step, const ArchiveCandidate&, std::uint64_t) {
        if (step == ArchiveStep::Copying) quitting = true;
    };

    const auto outcome = run_archive_pass(in);

    EXPECT_EQ(texts(outcome), std::vector<std::string>{fmt::format(
                                  "archiving {} stopped (quitting): the log is untouched", log.string())});
    EXPECT_EQ(read_file(log), bytes);
    // The partial archive is removed on the way out; only the lock is left.
    EXPECT_EQ(names_in(archive_folder), std::vector<std::string>{"archiving.lock"});
}

TEST_F(ArchivePass, LeftoversOfKilledPassesGoOnceTenMinutesOld) {
    const auto log = add_log("WoWCombatLog-121026_201500.txt", "old\n", 20h);
    uploaded(log);
    add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);
    // Leftover names take the form archive name, a dot, two numbers joined by a dash, then
    // ".partial". The 11- and 9-minute ages straddle the ten-minute limit.
    const auto stale_partial = archive_folder / "WoWCombatLog-120926_201500.txt.gz.4242-1.partial";
    const auto young_partial = archive_folder / "WoWCombatLog-120826_201500.txt.gz.4242-2.partial";
    // A name that doesn't fit that pattern is never removed, however old it is.
    const auto not_ours = archive_folder / "WoWCombatLog notes.gz.partial";
    // A stale removal marker for the very log this pass will move.
    const auto stale_marker = logs / "WoWCombatLog-121026_201500.txt.removing";
    for (const auto& [path, age] : {std::pair{stale_partial, Duration(11min)}, std::pair{young_partial, Duration(9min)},
                                    std::pair{not_ours, Duration(11min)}, std::pair{stale_marker, Duration(11min)}}) {
        write_file(path, path == stale_marker ? "" : "part");
        set_age(path, age);
    }

    const auto outcome = pass();

    // Cleanup notes come before archiving, partial files before markers. The stale marker is
    // removed before the log is judged, otherwise the log would be left alone as in the next test.
    EXPECT_EQ(texts(outcome), (std::vector<std::string>{
                                  fmt::format("removed {}, left by archiving that didn't finish", stale_partial.string()),
                                  fmt::format("removed {}, left by archiving that didn't finish", stale_marker.string()),
                                  fmt::format("archived {} into {} (1 KB, 1 KB compressed)", log.string(),
                                              archive_of(log).string()),
                              }));
    EXPECT_TRUE(std::filesystem::exists(young_partial));
    EXPECT_TRUE(std::filesystem::exists(not_ours));
    EXPECT_EQ(archived_bytes(log), "old\n");
}

// A marker younger than ten minutes is taken as another pass at work. It is neither removed nor
// overridden.
TEST_F(ArchivePass, AMarkerOfAnotherPassLeavesTheLogAlone) {
    const auto log = add_log("WoWCombatLog-121026_201500.txt", "old\n", 20h);
    uploaded(log);
    add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);
    write_file(logs / "WoWCombatLog-121026_201500.txt.removing", "");
    set_age(logs / "WoWCombatLog-121026_201500.txt.removing", 1min);

    const auto outcome = pass();

    EXPECT_EQ(texts(outcome), std::vector<std::string>{fmt::format(
                                  "another pass is removing {} (or one stopped doing so; its marker is cleaned up "
                                  "later): left alone",
                                  log.string())});
    EXPECT_EQ(read_file(log), "old\n");
    // The archive is written and verified before the marker is noticed. It stays, and the next
    // pass finds it as an archive that already holds the log.
    EXPECT_EQ(archived_bytes(log), "old\n") << "the checked copy stays for the next pass";
}

TEST_F(ArchivePass, AFolderAnotherPassHoldsIsLeftToIt) {
    const auto log = add_log("WoWCombatLog-121026_201500.txt", "old\n", 20h);
    uploaded(log);
    add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);
    std::filesystem::create_directories(archive_folder);
    // The lock is held until the end of the test, so the pass meets it taken.
    auto held = platform::try_lock_file(archive_folder / "archiving.lock");
    ASSERT_TRUE(std::holds_alternative<platform::FileLock>(held));

    const auto outcome = pass();

    // A held folder is reported as busy, not as a failure.
    EXPECT_TRUE(outcome.busy);
    EXPECT_EQ(texts(outcome), std::vector<std::string>{
                                  "another Corvane is archiving this logs folder: leaving it to that one"});
    EXPECT_EQ(read_file(log), "old\n");
}

TEST_F(ArchivePass, DamagedStateNeverTouchesALog) {
    const auto log = add_log("WoWCombatLog-121026_201500.txt", "old\n", 20h);
    uploaded(log);
    add_log("WoWCombatLog-121126_201500.txt", "newer\n", 13h);
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string note_start;
    };
    // Each kind of damage makes the pass stop with exactly one note. The note names the damaged
    // part, and its tail is the system's error text, which varies, hence the prefix match.
    const Case cases[] = {
        {"uploads.json cut off", [&] { write_file(uploads, R"({"uploads": [{"session": "s1", "fi)"); },
         "couldn't look for logs to archive: " + uploads.string() + ": "},
        {"uploads.json of another shape", [&] { write_file(uploads, R"({"uploads": 7})"); },
         "couldn't look for logs to archive: " + uploads.string() + ": "},
        {"the archive folder is a file", [&] { write_file(archive_folder, "x"); },
         "couldn't look for logs to archive: making or locking "},
        {"the lock is a folder", [&] { std::filesystem::create_directories(archive_folder / "archiving.lock"); },
         "couldn't look for logs to archive: making or locking " + (archive_folder / "archiving.lock").string()},
        {"its archive's name is a folder", [&] { std::filesystem::create_directories(archive_of(log)); },
         "couldn't archive " + log.string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This undoes the previous case's damage to the archive folder, the lock or the archive's
        // name. The uploads file is then rewritten from the recorded names before new damage is
        // applied.
        std::filesystem::remove_all(archive_folder);
        ASSERT_TRUE(write_names_file(uploads, names));
        c.damage();
        const auto said = texts(pass());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].starts_with(c.note_start)) << said[0];
        // No damage, before or during the search, ever changes the log.
        EXPECT_EQ(read_file(log), "old\n");
    }
}

}  // namespace
}  // namespace corvane
