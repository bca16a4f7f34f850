/*
 * Tests clean_device_name, which turns a raw host name into one fit to show, and device_name,
 * which reads it from COMPUTERNAME when that is set.
 */
#include "agent/login/device_name.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"

namespace corvane {
namespace {

TEST(DeviceName, IsCleanedForTheDashboard) {
    struct Case {
        std::optional<std::string> raw;
        std::string name;
    };
    // The cases show the rules. A ".local" suffix and surrounding whitespace are removed, and the
    // length is capped at 64. Control characters are dropped. A name that ends up empty, is absent
    // or isn't valid UTF-8 becomes "this computer".
    const Case cases[] = {
        {"Workstation.local", "Workstation"},
        {"  Raid-PC \n", "Raid-PC"},
        {std::string(100, 'a'), std::string(64, 'a')},
        {"\x01\x02\x7f", "this computer"},
        {"Caf\xC3\xA9\xC2\x85PC", "Caf\xC3\xA9PC"},  // U+0085 is a control character
        {"", "this computer"},
        {std::nullopt, "this computer"},
        {"bad\xFF", "this computer"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_device_name(c.raw), c.name);
}

TEST(DeviceName, ComesFromComputerNameWhenSet) {
    EXPECT_EQ(device_name(testing::fake_env({{"COMPUTERNAME", "GAMING-RIG"}})), "GAMING-RIG");
    // With no variable set, a non-empty name still comes back.
    EXPECT_FALSE(device_name(testing::fake_env({})).empty());
}

}  // namespace
}  // namespace corvane
