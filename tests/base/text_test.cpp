#include "agent/base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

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

TEST(Text, ShownTextHasNoControlCharacters) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::string replaced = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"Aldryr", "Aldryr"},
        {"line\nand\ttab", "line\nand\ttab"},
        {"\x1b[2J\x1b[H", replaced + "[2J" + replaced + "[H"},  // clears the screen
        {"100%\rdone", "100%" + replaced + "done"},              // rewrites the line
        {std::string("nul\0bell\a", 9), "nul" + replaced + "bell" + replaced},
        {"del\x7f", "del" + replaced},
        {"csi\xc2\x9b" "2J", "csi" + replaced + "2J"},          // the C1 form of escape [
        {"next line\xc2\x85", "next line" + replaced},
        {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94", "caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94"},  // é, no-break space, dash
        {"half \xc2", "half " + replaced},
        {"\xff\xfe", replaced + replaced},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(shown_text(text), shown) << text;
}

TEST(Text, PathsThatArentUnicodeHaveNoText) {
    EXPECT_EQ(path_utf8(std::filesystem::path("/games/World of Warcraft")), "/games/World of Warcraft");
    EXPECT_FALSE(path_utf8(testing::path_that_isnt_unicode()).has_value());
    EXPECT_EQ(path_text(testing::path_that_isnt_unicode()), "/games/\xEF\xBF\xBD");
}

// On Windows a name crosses to the system as UTF-16: accents, CJK and a
// letter beyond the first plane (a surrogate pair there) must reach the disk
// and come back as the same UTF-8, inside a temporary folder that may itself
// be named so.
TEST(Text, NamesOutsideAsciiReachTheDiskAndComeBackByteForByte) {
    std::vector<std::string> names{"José", "Ørsted", "漢字", "🎮", "Jogos de José 游戏 🎮"};
    testing::TempDir dir;
    for (const auto& name : names) testing::write_file(dir / name / "WoWCombatLog.txt", name);

    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const auto name = path_utf8(entry.path().filename());
        ASSERT_TRUE(name.has_value()) << path_text(entry.path());
        listed.push_back(*name);
        EXPECT_EQ(testing::read_file(entry.path() / "WoWCombatLog.txt"), *name);
        EXPECT_EQ(utf8_path(path_text(entry.path())), entry.path()) << *name;
        EXPECT_EQ(path_text(entry.path()), path_text(dir.path() / utf8_path(*name)));
    }
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
}

}  // namespace
}  // namespace corvane
