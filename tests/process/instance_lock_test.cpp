/*
 * Tests take_instance_lock, which takes a tray.lock file in the config folder, creating missing
 * folders on the way. It reports Held, AlreadyRunning when the lock is taken, or Failed with the
 * system's words for any other problem.
 */
#include "agent/process/instance_lock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

TEST(InstanceLock, OneHolderAtATime) {
    testing::TempDir dir;
    // The folders don't exist yet; the first take creates a/agent and the lock file inside it.
    ConfigFolder folder{dir / "a" / "agent"};
    auto first = take_instance_lock(folder);
    ASSERT_TRUE(std::holds_alternative<instance_lock::Held>(first));
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / "agent" / "tray.lock"));
    // The first result is still in scope and held, so a second take in the same process reports
    // AlreadyRunning.
    EXPECT_TRUE(std::holds_alternative<instance_lock::AlreadyRunning>(take_instance_lock(folder)));
}

TEST(InstanceLock, OtherFailuresLetTheProgramCarryOn) {
    testing::TempDir dir;
    // A file named "a" means a/agent can't be created.
    testing::write_file(dir / "a", "a file where a folder should be");
    auto attempt = take_instance_lock(ConfigFolder{dir / "a" / "agent"});
    ASSERT_TRUE(std::holds_alternative<instance_lock::Failed>(attempt));
    // The Failed text is the folder path, a colon and the system's words for the error. The
    // Windows code 3 stands in place of ENOTDIR there.
    EXPECT_EQ(std::get<instance_lock::Failed>(attempt).text, (dir / "a" / "agent").string() + ": " +
                                                                 // ERROR_PATH_NOT_FOUND on Windows
                                                                 testing::system_error_words(ENOTDIR, 3));
}

}  // namespace
}  // namespace corvane
