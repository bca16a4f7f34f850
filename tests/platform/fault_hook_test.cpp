#include "platform/fault_hook.h"

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/platform_helper.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::ChildProcess;
using corvane::testing::platform_helper_path;
using namespace std::chrono_literals;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The process dies either way; its last word is told once, with what it was.
TEST(FaultHook, AnUncaughtExceptionAndACrashAreEachToldOnce) {
    const struct {
        const char* kind;
        std::string told;
    } cases[] = {
        {"throw", "fault: uncaught exception ("},
#ifdef _WIN32
        {"crash", "fault: access violation (0xc0000005) at address"},
#else
        {"crash", "fault: signal SEGV at address"},
#endif
    };
    for (const auto& c : cases) {
        if (std::string(c.kind) == "crash" && corvane::testing::under_wine()) {
            // Wine hands a crash to its own debugger once the filter has passed it on.
            continue;
        }
        ChildProcess helper(platform_helper_path, {"fault", c.kind}, {});
        const auto status = helper.wait(60s);
        EXPECT_NE(status, std::optional<int>(0)) << c.kind;
        EXPECT_EQ(count_of(helper.err(), c.told), 1u) << c.kind << ": " << helper.err();
        EXPECT_EQ(count_of(helper.err(), "fault: "), 1u) << c.kind << ": " << helper.err();
        if (std::string(c.kind) == "throw") {
            EXPECT_NE(helper.err().find("nobody catches this"), std::string::npos) << helper.err();
        }
    }
}

}  // namespace
}  // namespace corvane::platform
