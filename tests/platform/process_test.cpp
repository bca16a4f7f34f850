/*
 * Checks what a process reports about itself. A helper's "whoami" answer is compared with what
 * ChildProcess knows of that helper, the platform word with the running system, and the host name
 * for being non-empty and free of null bytes.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>

#include "agent/base/text.h"
#include "tests/support/child_process.h"
#include "tests/support/platform_helper.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::ChildProcess;
using corvane::testing::platform_helper_path;
using namespace std::chrono_literals;

// The facts a process tells of itself, checked from outside it.
TEST(Process, AnotherProcessKnowsItsOwnIdAndProgram) {
    ChildProcess helper(platform_helper_path, {"whoami"}, {});
    ASSERT_EQ(helper.wait(20s), 0);
    // The reported program path must equal the canonical form of the path the helper was started
    // from, so the comparison holds even if platform_helper_path is relative or goes through
    // links.
    EXPECT_EQ(helper.out(), "pid " + std::to_string(helper.pid()) + "\nexe " +
                                path_text(std::filesystem::canonical(platform_helper_path)) + "\n");
    EXPECT_NE(process_id(), static_cast<std::uint32_t>(helper.pid()));
}

TEST(Process, NamesItsSystem) {
    EXPECT_EQ(std::string(platform_word()), corvane::testing::if_windows<std::string>("windows", "linux"));
}

TEST(Process, TheHostNameIsTheMachines) {
    auto name = host_name();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    EXPECT_EQ(name->find('\0'), std::string::npos);
}

}  // namespace
}  // namespace corvane::platform
