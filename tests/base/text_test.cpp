#include "agent/base/text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Text, TrimsAndTellsBlank) {
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank(" \t "));
    EXPECT_FALSE(is_blank(" x "));
}

TEST(Text, ValidatesUtf8) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x8E\xAE", true},       // a four-byte character
        {"\xC3", false},                  // cut short
        {"\xC0\xAF", false},              // overlong
        {"\xED\xA0\x80", false},          // a surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"a\xFF" "b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
    EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Text, PathsThatArentUnicodeHaveNoText) {
    EXPECT_EQ(path_utf8(std::filesystem::path("/games/World of Warcraft")), "/games/World of Warcraft");
    EXPECT_FALSE(path_utf8(std::filesystem::path("/games/\xFF")).has_value());
    EXPECT_EQ(path_text(std::filesystem::path("/games/\xFF")), "/games/\xEF\xBF\xBD");
}

}  // namespace
}  // namespace corvane
