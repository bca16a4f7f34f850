#include "agent/process/start_environment.h"

#include <gtest/gtest.h>

#include "agent/base/build_settings.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::fake_env;

TEST(StartEnvironment, ABlankServerFallsBackToTheBuiltInOneAndOthersAreUsedAsGiven) {
    EXPECT_EQ(server_address(fake_env({})), default_server);
    EXPECT_EQ(server_address(fake_env({{"CORVANE_SERVER", "   "}})), default_server);
    EXPECT_EQ(server_address(fake_env({{"CORVANE_SERVER", " http://h:1 "}})), " http://h:1 ");
    EXPECT_EQ(processor_override(fake_env({{"CORVANE_PROCESSOR", "\t"}})), std::nullopt);
    EXPECT_EQ(processor_override(fake_env({{"CORVANE_PROCESSOR", "http://p"}})), "http://p");
}

TEST(StartEnvironment, ADevelopmentRunIsTheVariableOrABuildTree) {
    testing::TempDir dir;
    const auto installed = dir / "opt" / "corvane" / "bin" / "corvane";
    const auto built = dir / "build" / "dev" / "cli" / "corvane";
    testing::write_file(dir / "build" / "dev" / "CMakeCache.txt", "");
    EXPECT_TRUE(is_development_run(fake_env({{"CORVANE_CONFIG_DIR", "/tmp/x"}}), installed));
    EXPECT_FALSE(is_development_run(fake_env({{"CORVANE_CONFIG_DIR", ""}}), installed));
    EXPECT_TRUE(is_development_run(fake_env({}), built));
    EXPECT_FALSE(is_development_run(fake_env({}), std::nullopt));
}

}  // namespace
}  // namespace corvane
