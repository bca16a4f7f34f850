// The devserver's reader of the game's SavedVariables syntax and the summary
// of characters the dashboard shows, on the file the addon's fake game
// writes and on files that are damaged or hostile.
#include "devserver/saved_variables.h"

#include <gtest/gtest.h>

#include "devserver/character_summary.h"
#include "tests/support/addon_saved_variables.h"

namespace corvane::devserver {
namespace {

// The addon's fake game file must read into exactly two characters in file order, the paladin
// first. A failed read prints the reader's own error text.
TEST(SavedVariablesTest, TheAddonsFileGivesItsCharacters) {
    const std::string file = testing::addon_saved_variables();
    ASSERT_FALSE(file.empty());
    const auto characters = summarize_characters(file);
    ASSERT_TRUE(characters) << characters.error().text;
    ASSERT_EQ(characters->size(), 2u);
    const CharacterSummary& paladin = (*characters)[0];
    EXPECT_EQ(paladin.name, "Aldryr");
    EXPECT_EQ(paladin.realm, "Silvermoon");
    EXPECT_EQ(paladin.class_name, "PALADIN");
    EXPECT_EQ(paladin.level, 80);
    // The helm's 645 alone: the sword's level is unknown.
    EXPECT_EQ(paladin.item_level, 645.0);
    // The vault text counts unlocked slots out of the slots listed. The priest below has both of
    // its two unlocked.
    EXPECT_EQ(paladin.vault, "1 of 2 slots unlocked");
    // The keystone reads as its level, then its map id in brackets. The priest has no keystone, so
    // it gets an empty string and not a missing value.
    EXPECT_EQ(paladin.keystone, "+12 (map 503)");
    EXPECT_EQ(paladin.runs_this_week, 2);
    const CharacterSummary& priest = (*characters)[1];
    // The name is compared as raw bytes, so the reader must pass non-ASCII bytes through
    // unchanged.
    EXPECT_EQ(priest.name, "\xc3\x86thelwyn");
    EXPECT_EQ(priest.realm, "Kel'Thuzad");
    EXPECT_EQ(priest.level, 78);
    // When no item level is known at all, the result is nullopt rather than zero.
    EXPECT_EQ(priest.item_level, std::nullopt);
    EXPECT_EQ(priest.vault, "2 of 2 slots unlocked");
    EXPECT_EQ(priest.keystone, "");
}

// One file holds three raw bytes before a line comment, keys both in brackets and bare, commas and
// semicolons as separators, a nil value, nested and positional entries, a CRLF line end, a long
// comment, and a second top-level name.
TEST(SavedVariablesTest, EveryFormOfTheSyntaxReads) {
    const auto read = read_saved_variables(
        "\xef\xbb\xbf-- a comment\n"
        "First = {\n"
        "\t[\"text\"] = \"a \\\"q\\\" \\\\ \\n\\065\\r\",\n"
        "\t[\"neg\"] = -12.5,\n"
        "\t[\"exp\"] = 1e3,\n"
        "\t[\"hex\"] = 0x1F,\n"
        "\t[7] = true,\n"
        "\tbare = false;\n"
        "\t[\"nothing\"] = nil,\n"
        "\t{ 'single' }, -- [1]\n"
        "\t\"second\", -- [2]\n"
        "}\r\n"
        "--[[ a long\ncomment ]]\n"
        "Second = 3\n");
    ASSERT_TRUE(read) << read.error().text;
    const LuaValue& first = read->at("First");
    EXPECT_EQ(*first.field("text")->string(), "a \"q\" \\ \nA\r");
    EXPECT_EQ(*first.field("neg")->number(), -12.5);
    EXPECT_EQ(*first.field("exp")->number(), 1000.0);
    // The hex literal 0x1F reads as the number 31.
    EXPECT_EQ(*first.field("hex")->number(), 31.0);
    // A numeric key such as [7] is reached through item, not through field.
    EXPECT_EQ(*first.item(7), LuaValue::of(true));
    EXPECT_EQ(*first.field("bare"), LuaValue::of(false));
    // A nil entry is kept as a default LuaValue, so the key is still present.
    EXPECT_EQ(*first.field("nothing"), LuaValue{});
    // Unkeyed entries are numbered from 1 in order. The nested table is item 1, and its single
    // string is item 1 inside it.
    EXPECT_EQ(*first.item(1)->item(1)->string(), "single");
    EXPECT_EQ(*first.item(2)->string(), "second");
    // The reader goes on past the first table and a long comment to read the next assignment.
    EXPECT_EQ(*read->at("Second").number(), 3.0);
}

// Every case must fail and name its problem, with the line where one is given. No text from the
// input, here "secret", may appear in the message, and summarize_characters must fail on the same
// input.
TEST(SavedVariablesTest, DamagedFilesFailWithTheLineAndNeverQuoteTheText) {
    const std::string addon = testing::addon_saved_variables();
    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"cut off mid-write", addon.substr(0, addon.size() / 2), "a table isn't closed"},
        {"cut inside a string", "X = { \"secret-text", "line 1: a string isn't closed"},
        {"not a value", "X = { [\"a\"] = @secret }", "line 1: a value was expected"},
        {"no name", "= 1", "line 1: a variable's name was expected"},
        {"bad escape", "X = \"\\q secret\"", "line 1: a string has an escape Lua doesn't know"},
        {"escape too big", "X = \"\\999\"", "line 1: a string has an escape beyond 255"},
        {"no comma", "X = { 1 2 }", "line 1: ',' or '}' was expected"},
        {"bad number", "X = 1.2.3", "line 1: a number can't be read"},
        {"on a later line", "X = {\n\n  [1] = \n}", "line 4: a value was expected"},
        {"nested too deep", "X = " + std::string(100, '{') + std::string(100, '}'), "tables nest too deep"},
        {"empty value", "X =", "line 1: the file ends where a value was expected"},
    };
    for (const auto& c : cases) {
        const auto read = read_saved_variables(c.text);
        ASSERT_FALSE(read) << c.name;
        // This is a substring match, so a message may carry more text around the expected words.
        EXPECT_NE(read.error().text.find(c.error), std::string::npos) << c.name << ": " << read.error().text;
        EXPECT_EQ(read.error().text.find("secret"), std::string::npos) << c.name;
        EXPECT_FALSE(summarize_characters(c.text)) << c.name;
    }
}

TEST(SavedVariablesTest, ShapesTheAddonNeverWritesAreShownAsUnknown) {
    // In the second case, characters is a number, which gives no characters and no error. In the
    // third, x is not a table and is dropped, while y keeps its wrongly typed fields and still
    // counts as one character.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"CorvaneDB = nil\r\n", 0},  // read as no table: an error below
        {"CorvaneDB = { characters = 5 }", 0},
        {"CorvaneDB = { characters = { x = 1, y = { name = 3, level = \"80\", equipped = { items = 7 } } } }", 1},
        {"CorvaneDB = { characters = { y = { vault = { activities = { { progress = \"a\" } } } } } }", 1},
    };
    // A nil CorvaneDB is not a table, so summarizing fails instead of giving an empty list.
    EXPECT_FALSE(summarize_characters(cases[0].first)) << "no CorvaneDB table";
    for (size_t i = 1; i < cases.size(); ++i) {
        const auto characters = summarize_characters(cases[i].first);
        ASSERT_TRUE(characters) << cases[i].first;
        EXPECT_EQ(characters->size(), cases[i].second) << cases[i].first;
    }
    // Fields with the wrong type come back empty or nullopt rather than failing the whole summary.
    const auto odd = summarize_characters(cases[2].first);
    EXPECT_EQ((*odd)[0].name, "");
    EXPECT_EQ((*odd)[0].level, std::nullopt);
    EXPECT_EQ((*odd)[0].item_level, std::nullopt);
    // An activity whose progress is a string counts as a slot but is not unlocked, which gives "0
    // of 1".
    EXPECT_EQ((*summarize_characters(cases[3].first))[0].vault, "0 of 1 slots unlocked");
}

}  // namespace
}  // namespace corvane::devserver
