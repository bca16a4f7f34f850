/*
 * Checks that drive roots are listed only on Windows. Each root is three characters, a letter from
 * C to Z followed by a colon and a backslash, and the roots come in strictly rising order.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>

#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::on_windows;

TEST(Drives, RootsAreLettersInOrderAndOnlyOnWindows) {
    const auto roots = drive_roots();
    EXPECT_EQ(!roots.empty(), on_windows);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        ASSERT_EQ(roots[i].size(), 3u) << roots[i];
        EXPECT_GE(roots[i][0], 'C');
        EXPECT_LE(roots[i][0], 'Z');
        EXPECT_EQ(roots[i].substr(1), ":\\");
        if (i > 0) {
            EXPECT_LT(roots[i - 1], roots[i]);
        }
    }
}

}  // namespace
}  // namespace corvane::platform
