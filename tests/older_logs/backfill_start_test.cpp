// An older-logs run whose thread the system refuses ends at once as a failed
// start, told in its notes, instead of throwing out of its constructor. The
// run is made in a helper process with no room left for a thread's stack.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/platform_helper.h"

namespace corvane {
namespace {

using testing::ChildProcess;
using testing::platform_helper_path;
using namespace std::chrono_literals;

TEST(BackfillStart, ARefusedThreadIsAFailedStart) {
    ChildProcess helper(platform_helper_path, {"no-thread-room", "backfill"}, {});
    ASSERT_EQ(helper.wait(20s), 0) << helper.out() << helper.err();
    EXPECT_EQ(helper.out(),
              "finished\ncouldn't start the upload: starting its thread: Resource temporarily unavailable\n");
}

}  // namespace
}  // namespace corvane
