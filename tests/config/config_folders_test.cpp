#include "agent/config/config_folders.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"

namespace corvane {
namespace {

using testing::fake_env;

TEST(ConfigFolders, TheVariableMovesBothFolders) {
    auto env = fake_env({{"CORVANE_CONFIG_DIR", "/tmp/dev"}, {"HOME", "/home/p"}});
    EXPECT_EQ(resolve_config_folder(env).location, std::filesystem::path("/tmp/dev/agent"));
    EXPECT_EQ(resolve_credentials_folder(env).location, std::filesystem::path("/tmp/dev/agent"));
    EXPECT_EQ(log_folder(resolve_config_folder(env)), std::filesystem::path("/tmp/dev/agent/logs"));
}

TEST(ConfigFolders, AnEmptyVariableCountsAsUnset) {
    auto env = fake_env({{"CORVANE_CONFIG_DIR", ""}, {"HOME", "/home/p"}});
    EXPECT_EQ(resolve_config_folder(env).location, std::filesystem::path("/home/p/.local/share/corvane/agent"));
    EXPECT_EQ(resolve_credentials_folder(env).location, std::filesystem::path("/home/p/.config/corvane/agent"));
}

}  // namespace
}  // namespace corvane
