/*
 * Tests the words that stand for each AnotherStart answer and the box a new start shows for each
 * answer, plus how label_as_written doubles a menu's mnemonic marker. Parsing a word must be exact
 * and round-trip all three answers.
 */
#include "agent/app/another_start.h"

#include <gtest/gtest.h>

#include "agent/app/menu_label.h"

namespace corvane {
namespace {

TEST(AnotherStart, TheWordsGoBothWaysAndNothingElseIsRead) {
    for (auto answer : {AnotherStart::IconShown, AnotherStart::SettingsOpened, AnotherStart::NothingToOpen}) {
        EXPECT_EQ(another_start_from_word(another_start_word(answer)), answer);
    }
    // Wrong case, a trailing space or newline, an empty word and an unknown word must all give no
    // answer, not a near match.
    for (const char* word : {"", "Icon", "icon ", "settings\n", "nothing-else"}) {
        EXPECT_EQ(another_start_from_word(word), std::nullopt) << word;
    }
}

TEST(AnotherStart, TheNewStartShowsABoxUnlessTheSettingsOpened) {
    const auto box = [](std::optional<AnotherStart> answer) { return another_start_box(answer); };
    // No answer (an older Corvane, or one busy past the wait): the box as always.
    EXPECT_EQ(box(std::nullopt), already_running_box());
    EXPECT_EQ(box(AnotherStart::IconShown), already_running_box());
    EXPECT_EQ(box(AnotherStart::SettingsOpened), std::nullopt);
    // NothingToOpen must warn that no tray icon is shown and must not tell the player to look for
    // one.
    const auto nothing = box(AnotherStart::NothingToOpen);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->level, BoxText::Level::Warning);
    EXPECT_NE(nothing->text.find("this desktop shows no tray icon"), std::string::npos) << nothing->text;
    EXPECT_EQ(nothing->text.find("look for its icon"), std::string::npos) << nothing->text;
}

TEST(MenuLabel, EveryMnemonicMarkerShowsAsItself) {
    struct Case {
        std::string text;
        char mnemonic;
        std::string label;
    };
    // Only the given marker is doubled, every occurrence and every run of it ("__x_" gives
    // "____x__"); the other marker stays as it is, and empty text stays empty.
    const Case cases[] = {
        {"Sending WoWCombatLog-121426_190546.txt (1.2 MB)", '_', "Sending WoWCombatLog-121426__190546.txt (1.2 MB)"},
        {"Signed in as __x_", '_', "Signed in as ____x__"},
        {"Logs folder: C:\\…\\_retail_\\Logs", '_', "Logs folder: C:\\…\\__retail__\\Logs"},
        {"Signed in as Tom & Jerry", '&', "Signed in as Tom && Jerry"},
        {"Signed in as Tom & Jerry_", '_', "Signed in as Tom & Jerry__"},
        {"", '_', ""},
    };
    for (const auto& c : cases) EXPECT_EQ(label_as_written(c.text, c.mnemonic), c.label) << c.text;
}

}  // namespace
}  // namespace corvane
