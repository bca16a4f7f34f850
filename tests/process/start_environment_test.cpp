/*
 * Tests how the agent reads its start-up settings from the environment. server_address reads
 * CORVANE_SERVER, processor_override reads CORVANE_PROCESSOR, and is_development_run reads
 * CORVANE_CONFIG_DIR or where the program sits. Blank values count as unset, and other values are
 * used unchanged unless they carry user info.
 */
#include "agent/process/start_environment.h"

#include <gtest/gtest.h>

#include "agent/base/build_settings.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::fake_env;

TEST(StartEnvironment, ABlankServerFallsBackToTheBuiltInOneAndOthersAreUsedAsGiven) {
    // An unset or all-blank server gives default_server.
    EXPECT_EQ(server_address(fake_env({})).value(), default_server);
    EXPECT_EQ(server_address(fake_env({{"CORVANE_SERVER", "   "}})).value(), default_server);
    // Any value that isn't blank is used as given, surrounding spaces included. An "@" after the
    // path's slash isn't taken as user info.
    EXPECT_EQ(server_address(fake_env({{"CORVANE_SERVER", " http://h:1 "}})).value(), " http://h:1 ");
    EXPECT_EQ(server_address(fake_env({{"CORVANE_SERVER", "http://h:1/a@b"}})).value(), "http://h:1/a@b");
    // A user name or password in the address is refused, and the error doesn't quote it.
    for (const char* with_user : {"http://user:hunter2@h:1", "https://hunter2@h", "hunter2@h:1", "HTTP://u:hunter2@[::1]:1/x"}) {
        auto refused = server_address(fake_env({{"CORVANE_SERVER", with_user}}));
        ASSERT_FALSE(refused) << with_user;
        EXPECT_EQ(refused.error().text.find("hunter2"), std::string::npos) << refused.error().text;
        EXPECT_NE(refused.error().text.find("CORVANE_SERVER holds a user name or password"), std::string::npos);
    }
    // A blank override counts as none; anything else passes unchanged.
    EXPECT_EQ(processor_override(fake_env({{"CORVANE_PROCESSOR", "\t"}})), std::nullopt);
    EXPECT_EQ(processor_override(fake_env({{"CORVANE_PROCESSOR", "http://p"}})), "http://p");
}

TEST(StartEnvironment, ADevelopmentRunIsTheVariableOrABuildTree) {
    testing::TempDir dir;
    const auto installed = dir / "opt" / "corvane" / "bin" / "corvane";
    const auto built = dir / "build" / "dev" / "cli" / "corvane";
    // A CMakeCache.txt in a folder above the built program marks a build tree.
    testing::write_file(dir / "build" / "dev" / "CMakeCache.txt", "");
    // Any non-empty CORVANE_CONFIG_DIR makes a development run, even for an installed program; an
    // empty one doesn't.
    EXPECT_TRUE(is_development_run(fake_env({{"CORVANE_CONFIG_DIR", "/tmp/x"}}), installed));
    EXPECT_FALSE(is_development_run(fake_env({{"CORVANE_CONFIG_DIR", ""}}), installed));
    EXPECT_TRUE(is_development_run(fake_env({}), built));
    // With no variable and no known program path, it isn't a development run.
    EXPECT_FALSE(is_development_run(fake_env({}), std::nullopt));
}

}  // namespace
}  // namespace corvane
