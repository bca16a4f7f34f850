#include "platform/registry.h"

#include <gtest/gtest.h>

#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::on_windows;

TEST(Registry, OnlyWindowsHasOneAndAMissingValueIsNothing) {
    EXPECT_EQ(has_registry(), on_windows);
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests\\Never Made", "InstallPath"), std::nullopt);
    const auto product = read_machine_text("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName");
    EXPECT_EQ(product.has_value(), on_windows);
}

}  // namespace
}  // namespace corvane::platform
