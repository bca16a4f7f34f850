#include "platform/file_facts.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::TempDir;
using corvane::testing::write_file;

TEST(FileFacts, TellFilesFromFoldersWithSizeAndTime) {
    TempDir dir;
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    write_file(dir / "log.txt", "12345");
    std::filesystem::create_directory(dir / "Logs");

    auto file = file_facts(dir / "log.txt");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->is_file);
    EXPECT_FALSE(file->is_folder);
    EXPECT_EQ(file->size, 5u);
    EXPECT_GT(file->modified, before);
    if (file->created) {
        EXPECT_GT(*file->created, before);
    }
    // NTFS records creation times; what Wine gives as one is the last change time, so none is taken there.
    if (corvane::testing::on_windows) {
        EXPECT_EQ(file->created.has_value(), !corvane::testing::under_wine());
    }

    auto folder = file_facts(dir / "Logs");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_folder);
    EXPECT_FALSE(folder->is_file);
}

// Sets a file's last-write time as the system keeps it, in seconds since
// 1970: the standard library's own clock can't reach past 2262.
bool set_modified_seconds(const std::filesystem::path& path, std::int64_t unix_seconds) {
#ifdef _WIN32
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const auto ticks = static_cast<std::uint64_t>(unix_seconds + 11'644'473'600) * 10'000'000;
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != 0;
    CloseHandle(file);
    return set;
#else
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unix_seconds), 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}

// A stamp past the wall clock's end (April 2262) holds at its end: never a
// time in the past, which would make the file look long left alone.
TEST(FileFacts, AStampPastTheClocksEndHoldsAtItsEnd) {
    TempDir dir;
    write_file(dir / "log.txt", "12345");
    const std::int64_t year_2300 = 10'413'792'000;
    ASSERT_TRUE(set_modified_seconds(dir / "log.txt", year_2300));
    auto file = file_facts(dir / "log.txt");
    ASSERT_TRUE(file);
    if (file->modified != WallTime::max()) {
        // Only a file system that can't keep the stamp may give another, and then one before the clock's end.
        EXPECT_LT(file->modified, WallTime::max());
        EXPECT_GT(file->modified, WallTime{} + std::chrono::hours(24 * 365 * 60)) << "a stamp in the past";
    }
}

TEST(FileFacts, AMissingFileIsGoneAndOtherFailuresAreNot) {
    TempDir dir;
    auto missing = file_facts(dir / "missing.txt");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().gone());
    EXPECT_FALSE(missing.error().text.empty());

    write_file(dir / "file", "x");
    auto through_a_file = file_facts(dir / "file" / "child");
    ASSERT_FALSE(through_a_file);
    EXPECT_FALSE(through_a_file.error().text.empty());
}

// A log is recognised by its identity: the same across a rename, the same
// through another name of the file, and never another file's.
TEST(FileFacts, AnIdentityFollowsTheFileNotTheName) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "b.txt", "b");
    const auto a = file_facts(dir / "a.txt").value().identity;
    const auto b = file_facts(dir / "b.txt").value().identity;
    EXPECT_NE(a, b);

    std::filesystem::rename(dir / "a.txt", dir / "renamed.txt");
    EXPECT_EQ(file_facts(dir / "renamed.txt").value().identity, a);
    std::filesystem::create_hard_link(dir / "renamed.txt", dir / "linked.txt");
    EXPECT_EQ(file_facts(dir / "linked.txt").value().identity, a);
}

// Windows' temporary folder is on NTFS; Wine has no creation times.
TEST(FileFacts, IdentitiesAreStableOnNtfsButNotUnderWine) {
    if (!corvane::testing::on_windows) GTEST_SKIP() << "on Linux the answer depends on the temporary folder's file system";
    TempDir dir;
    EXPECT_EQ(stable_file_identities(dir.path()), !corvane::testing::under_wine());
}

}  // namespace
}  // namespace corvane::platform
