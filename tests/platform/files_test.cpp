/*
 * Exercises the file helpers on real temporary folders. It covers create-only writes and OwnerOnly
 * access in write_new_file, the three outcomes of read_whole_file, replacement by rename_over, and
 * appends through AppendFile. Results are checked through their truth value, and contents are
 * checked by reading the file back. Behaviour across processes uses the helper program's "append"
 * request.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "agent/base/text.h"
#include "tests/support/child_process.h"
#include "tests/support/platform_helper.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::ChildProcess;
using corvane::testing::platform_helper_path;
using corvane::testing::read_file;
using corvane::testing::TempDir;
using corvane::testing::write_file;
using namespace std::chrono_literals;

TEST(WriteNewFile, WritesEveryByteAndNeverReplacesAFile) {
    TempDir dir;
    // The explicit length 14 keeps the embedded null and what follows it: "line\r\n" is 6 bytes,
    // the null makes 7, "binary" makes 13, and \xff makes 14. Built from the literal alone, the
    // string would stop at the null. The \r\n shows that no text-mode translation takes place.
    const std::string bytes("line\r\n\0binary\xff", 14);
    ASSERT_TRUE(write_new_file(dir / "new.json", bytes, FileAccess::Default));
    EXPECT_EQ(read_file(dir / "new.json"), bytes);

    // A second write to an existing name fails and leaves the first bytes untouched, so
    // write_new_file only ever creates.
    EXPECT_FALSE(write_new_file(dir / "new.json", "other", FileAccess::Default));
    EXPECT_EQ(read_file(dir / "new.json"), bytes);
    // A path whose parent folder is missing fails as well.
    EXPECT_FALSE(write_new_file(dir / "missing" / "new.json", "x", FileAccess::Default));
}

#ifdef _WIN32
// Protected from what the folder passes on, one entry: full access for the user.
TEST(WriteNewFile, OwnerOnlyOnWindowsIsOneEntryForTheUser) {
    TempDir dir;
    ASSERT_TRUE(write_new_file(dir / "secret", "token", FileAccess::OwnerOnly));
    ASSERT_TRUE(create_owner_only_folders(dir / "credentials" / "inner"));
    for (const auto& path : {dir / "secret", dir / "credentials", dir / "credentials" / "inner"}) {
        EXPECT_EQ(corvane::testing::others_can_open(path), "") << path.string();
    }
    // The temporary folder itself still lets others in, so the empty answers above come from the
    // access set on the new paths and not from their surroundings.
    EXPECT_NE(corvane::testing::others_can_open(dir.path()), "");
    if (corvane::testing::under_wine()) {
        GTEST_SKIP() << "Wine keeps no access entries of its own: it makes them up from the Unix permission bits, "
                        "so only Windows shows the protected single entry for the user";
    }
    // The current user's SID is added at run time, so the expected entry names whoever runs the
    // test.
    const std::string expected = "D:P(A;OICI;FA;;;" + corvane::testing::current_user_sid() + ")";
    EXPECT_EQ(corvane::testing::access_entries(dir / "secret"), expected);
    EXPECT_EQ(corvane::testing::access_entries(dir / "credentials"), expected);
    EXPECT_EQ(corvane::testing::access_entries(dir / "credentials" / "inner"), expected);
}
#endif

TEST(WriteNewFile, OwnerOnlyKeepsOthersOut) {
    TempDir dir;
    ASSERT_TRUE(write_new_file(dir / "secret", "token", FileAccess::OwnerOnly));
    ASSERT_TRUE(write_new_file(dir / "plain", "text", FileAccess::Default));
    using std::filesystem::perms;
    const auto others = perms::group_all | perms::others_all;
    // Windows gives a per-user folder's files to the owner by inheritance; the
    // permission bits there say only whether a file is read-only.
    if (!corvane::testing::on_windows) {
        // On POSIX systems, OwnerOnly must clear every group and other permission bit.
        EXPECT_EQ(std::filesystem::status(dir / "secret").permissions() & others, perms::none);
    }
    // On both systems the owner keeps write permission, so the secret file is not left read-only.
    EXPECT_NE(std::filesystem::status(dir / "secret").permissions() & perms::owner_write, perms::none);
    EXPECT_EQ(read_file(dir / "secret"), "token");
}

TEST(ReadWholeFile, TellsAMissingFileFromAnUnreadableOne) {
    TempDir dir;
    write_file(dir / "there", std::string("a\0b", 3));
    auto there = read_whole_file(dir / "there");
    ASSERT_TRUE(there);
    // Comparing with an optional that holds the 3-byte string shows that the read keeps the null
    // byte.
    EXPECT_EQ(there.value(), std::optional<std::string>(std::string("a\0b", 3)));

    auto missing = read_whole_file(dir / "missing");
    ASSERT_TRUE(missing);
    // A missing file is a success with no content, not an error, so callers can tell absence from
    // failure; a folder in the file's place, below, is an error.
    EXPECT_EQ(missing.value(), std::nullopt);

    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(read_whole_file(dir / "folder"));
}

TEST(RenameOver, ReplacesTheTargetWhole) {
    TempDir dir;
    write_file(dir / "settings.json.tmp", "new");
    write_file(dir / "settings.json", "old");
    ASSERT_TRUE(rename_over(dir / "settings.json.tmp", dir / "settings.json"));
    EXPECT_EQ(read_file(dir / "settings.json"), "new");
    // After success the temporary name no longer exists.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));

    auto missing = rename_over(dir / "gone", dir / "settings.json");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text.empty());
    // A failed rename leaves the target's earlier contents in place.
    EXPECT_EQ(read_file(dir / "settings.json"), "new");
}

TEST(AppendFile, CreatesAppendsAndKnowsTheSizeItFound) {
    TempDir dir;
    {
        auto created = AppendFile::open(dir / "log");
        ASSERT_TRUE(created);
        EXPECT_EQ(created->size_at_open(), 0u);
        ASSERT_TRUE(created->write("one\n"));
    }
    auto reopened = AppendFile::open(dir / "log");
    ASSERT_TRUE(reopened);
    // Reopening finds the 4 bytes of "one\n" already there, so size_at_open reports the existing
    // size and not zero.
    EXPECT_EQ(reopened->size_at_open(), 4u);

    // Another process appending between our writes: nothing is written over.
    ChildProcess other(platform_helper_path, {"append", path_text(dir / "log"), "two\n"}, {});
    ASSERT_EQ(other.wait(20s), 0) << other.out();
    // This write lands after the helper's "two\n" instead of over it, which the final read-back
    // checks.
    ASSERT_TRUE(reopened->write("three\n"));

    // A moved file writes on; the one moved from holds nothing to close.
    AppendFile moved = std::move(reopened.value());
    ASSERT_TRUE(moved.write("four\n"));
    EXPECT_EQ(read_file(dir / "log"), "one\ntwo\nthree\nfour\n");

    EXPECT_FALSE(AppendFile::open(dir / "missing" / "log"));
}

}  // namespace
}  // namespace corvane::platform
