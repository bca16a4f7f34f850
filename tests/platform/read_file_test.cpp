/*
 * Tests ReadFile, which reads at positions given by the caller. It covers read_at at several
 * offsets and open on a missing file. It also covers an open file that another process appends to,
 * that is then renamed and deleted, and that is finally moved into a new ReadFile object.
 * read_text is the shared helper that does the read and trims the result.
 */
#include "platform/read_file.h"

#include <gtest/gtest.h>

#include <string>

#include "agent/base/text.h"
#include "tests/support/child_process.h"
#include "tests/support/platform_helper.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::ChildProcess;
using corvane::testing::platform_helper_path;
using corvane::testing::TempDir;
using corvane::testing::write_file;
using namespace std::chrono_literals;

// Fills a buffer with count null bytes, then cuts it down to read.count, so a short read near the
// end returns only the bytes that exist. A read error fails the current test, but the helper still
// returns whatever was read.
std::string read_text(const ReadFile& file, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const auto read = file.read_at(offset, bytes.data(), count);
    EXPECT_FALSE(read.error) << read.error->text;
    bytes.resize(read.count);
    return bytes;
}

TEST(ReadFile, ReadsAtAnOffsetAndStopsAtTheEnd) {
    TempDir dir;
    write_file(dir / "log.txt", "0123456789");
    auto file = ReadFile::open(dir / "log.txt");
    ASSERT_TRUE(file);
    struct Case {
        std::uint64_t offset;
        std::size_t count;
        std::string expected;
    };
    // Offset 6 asking for 100 bytes returns the 4 that are left. Offsets at or past the 10-byte
    // end return nothing rather than an error.
    for (const Case& c : {Case{0, 4, "0123"}, Case{6, 100, "6789"}, Case{10, 4, ""}, Case{400, 4, ""}}) {
        EXPECT_EQ(read_text(*file, c.offset, c.count), c.expected) << c.offset << "+" << c.count;
    }
}

TEST(ReadFile, AMissingFileIsGone) {
    TempDir dir;
    auto missing = ReadFile::open(dir / "WoWCombatLog.txt");
    ASSERT_FALSE(missing);
    // gone() marks the missing-file case apart from other open failures.
    EXPECT_TRUE(missing.error().gone());
}

// What the game does to its log while the follower has it open: writes on
// from another process, renames it, deletes it. None of it is refused, and
// the open file stays the one it was.
TEST(ReadFile, SharesWritingRenamingAndDeletingWithOthers) {
    TempDir dir;
    write_file(dir / "WoWCombatLog.txt", "first\n");
    auto file = ReadFile::open(dir / "WoWCombatLog.txt");
    ASSERT_TRUE(file);
    auto before = file->facts();
    ASSERT_TRUE(before);

    ChildProcess writer(platform_helper_path, {"append", path_text(dir / "WoWCombatLog.txt"), "second\n"}, {});
    ASSERT_EQ(writer.wait(20s), 0) << writer.out();
    EXPECT_EQ(read_text(*file, 0, 100), "first\nsecond\n");

    std::filesystem::rename(dir / "WoWCombatLog.txt", dir / "WoWCombatLog-old.txt");
    auto renamed = file->facts();
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->identity.index, before->identity.index);
    // 13 bytes is "first\n" (6) plus "second\n" (7): facts reports the size of the open file,
    // including the helper's append, after the rename.
    EXPECT_EQ(renamed->size, 13u);

    std::filesystem::remove(dir / "WoWCombatLog-old.txt");
    const bool name_gone = !std::filesystem::exists(dir / "WoWCombatLog-old.txt");
    // Offset 6 skips "first\n", and the read still succeeds after the file's name has been
    // removed.
    EXPECT_EQ(read_text(*file, 6, 100), "second\n");

    // Moving the open file keeps it open.
    ReadFile moved = std::move(file.value());
    EXPECT_EQ(read_text(moved, 0, 5), "first");

    if (corvane::testing::under_wine()) {
        GTEST_SKIP() << "Wine gives an open file's volume serial number as 0 once the file is renamed, and keeps a deleted open file's name until the file is closed "
                        "(Windows 10 and later remove the name at once)";
    }
    EXPECT_EQ(renamed->identity, before->identity);
    EXPECT_TRUE(name_gone);
}

}  // namespace
}  // namespace corvane::platform
