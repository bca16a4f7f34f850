// Starting the program's threads: named, and refused as a value. The refusal
// comes from a helper process whose address space has no room left for a
// thread's stack (Linux: the cap is a resource limit).
#include "platform/named_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>

#include "tests/support/child_process.h"
#include "tests/support/platform_helper.h"

namespace corvane::platform {
namespace {

using corvane::testing::ChildProcess;
using corvane::testing::platform_helper_path;
using namespace std::chrono_literals;

TEST(NamedThread, RunsTheBodyUnderItsName) {
    std::array<char, 16> seen{};
    auto started =
        start_named_thread("corvane-test", [&seen] { pthread_getname_np(pthread_self(), seen.data(), seen.size()); });
    ASSERT_TRUE(started) << started.error().text;
    started->join();
    EXPECT_STREQ(seen.data(), "corvane-test");
}

TEST(NamedThread, AStartTheSystemRefusesIsAnError) {
    ChildProcess helper(platform_helper_path, {"no-thread-room", "thread"}, {});
    ASSERT_EQ(helper.wait(20s), 0) << helper.out() << helper.err();
    EXPECT_EQ(helper.out(), "refused: Resource temporarily unavailable\n");
}

}  // namespace
}  // namespace corvane::platform
