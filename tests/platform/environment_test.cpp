/*
 * Checks how known folders are found. On non-Windows systems they come from absolute XDG
 * variables, with fallbacks under HOME; on Windows they come from the shell whatever the
 * environment says. It also checks that the real environment reads set variables and gives nothing
 * for unset ones.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::fake_env;
using corvane::testing::on_windows;

TEST(KnownFolders, FollowTheXdgVariablesThenHome) {
    if (on_windows) GTEST_SKIP() << "Windows asks the shell for its known folders";
    // XDG_DATA_HOME is absolute and used as given. XDG_CONFIG_HOME is unset, so RoamingAppData
    // falls back to HOME's .config.
    auto env = fake_env({{"HOME", "/home/p"}, {"XDG_DATA_HOME", "/data"}});
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData, env), std::filesystem::path("/data"));
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData, env), std::filesystem::path("/home/p/.config"));

    // Relative values don't count.
    auto relative = fake_env({{"HOME", "/home/p"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}});
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData, relative), std::filesystem::path("/home/p/.local/share"));
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData, relative), std::filesystem::path("/home/p/.config"));
}

TEST(KnownFolders, AreTheUsersAppDataFoldersOnWindows) {
    if (!on_windows) GTEST_SKIP() << "Windows only";
    // The shell's answer, whatever the environment says.
    const auto env = fake_env({{"LOCALAPPDATA", "C:\\elsewhere"}});
    const auto local = known_folder(KnownFolder::LocalAppData, env);
    const auto roaming = known_folder(KnownFolder::RoamingAppData, env);
    ASSERT_TRUE(local && roaming);
    EXPECT_TRUE(local->is_absolute()) << *local;
    EXPECT_EQ(local->filename(), "Local");
    EXPECT_EQ(roaming->filename(), "Roaming");
    // Local and Roaming sit side by side under one parent folder.
    EXPECT_EQ(local->parent_path(), roaming->parent_path());
    EXPECT_TRUE(std::filesystem::is_directory(*local));
}

TEST(Environment, ReadsWhatIsSetAndNothingForWhatIsnt) {
    // A variable that is never set comes back as nullopt, while PATH is expected to be set and not
    // empty.
    EXPECT_EQ(real_environment()("CORVANE_TEST_NEVER_SET_VARIABLE"), std::nullopt);
    const auto path = real_environment()("PATH");
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->empty());
}

}  // namespace
}  // namespace corvane::platform
