/*
 * Tests safe_write, which replaces a file by writing a temporary file beside it and renaming that
 * over the target. Also tests safe_write_temporary, which names that temporary from the process ID
 * and a counter. The cases check that a stale ".tmp" leftover is cleared and that a failed rename
 * leaves the target alone with no temporary behind. They also check that OwnerOnly files get owner
 * read and write and nothing more.
 */
#include "platform/safe_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Returns the sorted file names in a folder, so any leftover file shows up in a plain comparison.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeWrite, ReplacesTheTargetWholeAndLeavesNothingElse) {
    TempDir dir;
    const auto target = dir / "settings.json";
    write_file(target, "old");
    // A leftover of a crash between write and rename, under the plain ".tmp" name.
    write_file(dir / "settings.json.tmp", "stale");

    // Only the target remains afterwards, so the stale temporary under the plain name is gone too.
    ASSERT_TRUE(platform::safe_write(target, "new"));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(SafeWrite, NamesItsTemporaryFileByProcessAndCounter) {
    const auto temporary = platform::safe_write_temporary("/x/settings.json", 7);
    // The temporary name is the target's name followed by .<pid>-<counter>.tmp, so counter 7 gives
    // settings.json.<pid>-7.tmp.
    EXPECT_EQ(temporary, std::filesystem::path("/x/settings.json." + std::to_string(getpid()) + "-7.tmp"));
}

TEST(SafeWrite, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
    TempDir dir;
    // A folder with something in it can't be renamed over.
    const auto target = dir / "state.json";
    // Writing a file inside turns the target into a non-empty folder.
    write_file(target / "inside", "x");

    auto written = platform::safe_write(target, "new");
    ASSERT_FALSE(written);
    // The error text names the target it couldn't replace.
    EXPECT_NE(written.error().text.find("state.json"), std::string::npos) << written.error().text;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
    EXPECT_EQ(read_file(target / "inside"), "x");
}

TEST(SafeWrite, OwnerOnlyFilesAreReadableByTheOwnerAlone) {
    TempDir dir;
    const auto target = dir / "secret.json";
    ASSERT_TRUE(platform::safe_write(target, "token", platform::FileAccess::OwnerOnly));
    EXPECT_EQ(testing::others_can_open(target), "");
    if (!testing::on_windows) {
        using std::filesystem::perms;
        // The mode bits masked to perms::all must be exactly owner read and write, 0600.
        EXPECT_EQ(std::filesystem::status(target).permissions() & perms::all, perms::owner_read | perms::owner_write);
    }
}

}  // namespace
}  // namespace corvane
