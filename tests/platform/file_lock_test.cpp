#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

using corvane::testing::TempDir;

TEST(FileLock, ASecondHolderIsToldTheLockIsHeld) {
    TempDir dir;
    auto first = try_lock_file(dir / "tray.lock");
    ASSERT_TRUE(std::holds_alternative<FileLock>(first));
    EXPECT_TRUE(std::holds_alternative<LockHeldByAnother>(try_lock_file(dir / "tray.lock")));
}

TEST(FileLock, AnotherProcessHoldingItIsHeldByAnother) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto held = try_lock_file(dir / "tray.lock");
        char byte = std::holds_alternative<FileLock>(held) ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_TRUE(std::holds_alternative<LockHeldByAnother>(try_lock_file(dir / "tray.lock")));

    // The lock goes with the process: the file it leaves behind blocks nobody.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "tray.lock"));
    EXPECT_TRUE(std::holds_alternative<FileLock>(try_lock_file(dir / "tray.lock")));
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
    EXPECT_EQ(std::get<Error>(attempt).text, "No such file or directory");
}

}  // namespace
}  // namespace corvane::platform
