/*
 * Checks the three outcomes of try_lock_file: a FileLock, LockHeldByAnother, or an Error. It tries
 * them within one process, against a helper process started from platform_helper_path, and after
 * the holder has ended. The helper's "lock" request either prints "locked" and keeps the lock
 * until it is killed, or prints "held" and exits 0. Each test reads the helper's standard output
 * to learn which side got the lock.
 */
#include "platform/file_lock.h"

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
using corvane::testing::TempDir;
using namespace std::chrono_literals;

TEST(FileLock, ASecondHolderIsToldTheLockIsHeld) {
    TempDir dir;
    auto first = try_lock_file(dir / "tray.lock");
    ASSERT_TRUE(std::holds_alternative<FileLock>(first));
    // A second attempt from the same process is also refused while first still holds the lock, so
    // the lock cannot be taken twice by its own holder.
    EXPECT_TRUE(std::holds_alternative<LockHeldByAnother>(try_lock_file(dir / "tray.lock")));
}

TEST(FileLock, AnotherProcessHoldingItIsHeldByAnother) {
    TempDir dir;
    ChildProcess holder(platform_helper_path, {"lock", path_text(dir / "tray.lock")}, {});
    // Waiting for "locked" first makes sure the helper already holds the lock; without the wait,
    // the try below could win the race.
    ASSERT_TRUE(holder.wait_for_output("locked\n", 20s)) << holder.out();
    EXPECT_TRUE(std::holds_alternative<LockHeldByAnother>(try_lock_file(dir / "tray.lock")));

    // The lock goes with the process: the file it leaves behind blocks nobody.
    holder.kill_now();
    ASSERT_TRUE(holder.wait(20s));
    EXPECT_TRUE(std::filesystem::exists(dir / "tray.lock"));
    EXPECT_TRUE(std::holds_alternative<FileLock>(try_lock_file(dir / "tray.lock")));
}

TEST(FileLock, ALockHeldHereIsHeldForAnotherProcess) {
    TempDir dir;
    auto held = try_lock_file(dir / "tray.lock");
    ASSERT_TRUE(std::holds_alternative<FileLock>(held));
    ChildProcess other(platform_helper_path, {"lock", path_text(dir / "tray.lock")}, {});
    // An exit status of 0 together with "held" shows that the helper ran to the end and saw this
    // process's lock; an error would have exited 1.
    EXPECT_EQ(other.wait(20s), 0);
    EXPECT_EQ(other.out(), "held\n");

    // Moving the lock keeps it; only its last owner's end frees it.
    FileLock moved = std::move(std::get<FileLock>(held));
    ChildProcess again(platform_helper_path, {"lock", path_text(dir / "tray.lock")}, {});
    EXPECT_EQ(again.wait(20s), 0);
    EXPECT_EQ(again.out(), "held\n");
}

TEST(FileLock, ReleasedWhenTheHolderGoes) {
    TempDir dir;
    { auto first = try_lock_file(dir / "tray.lock"); }
    EXPECT_TRUE(std::holds_alternative<FileLock>(try_lock_file(dir / "tray.lock")));
}

TEST(FileLock, OtherFailuresAreErrorsNotHeld) {
    TempDir dir;
    auto attempt = try_lock_file(dir / "missing" / "tray.lock");
    ASSERT_TRUE(std::holds_alternative<Error>(attempt));
    if (corvane::testing::on_windows) {
        EXPECT_FALSE(std::get<Error>(attempt).text.empty());
    } else {
        EXPECT_EQ(std::get<Error>(attempt).text, "No such file or directory");
    }
}

}  // namespace
}  // namespace corvane::platform
