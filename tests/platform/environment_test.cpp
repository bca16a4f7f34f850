#include "platform/environment.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"

namespace corvane::platform {
namespace {

using corvane::testing::fake_env;

TEST(KnownFolders, FollowTheXdgVariablesThenHome) {
    auto env = fake_env({{"HOME", "/home/p"}, {"XDG_DATA_HOME", "/data"}});
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData, env), std::filesystem::path("/data"));
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData, env), std::filesystem::path("/home/p/.config"));

    // Relative values don't count.
    auto relative = fake_env({{"HOME", "/home/p"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}});
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData, relative), std::filesystem::path("/home/p/.local/share"));
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData, relative), std::filesystem::path("/home/p/.config"));
}

}  // namespace
}  // namespace corvane::platform
