#include "agent/base/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

TEST(JsonText, FilesArePrettyWithTwoSpacesAndKeepKeyOrder) {
    Json value = Json::object();
    value["zebra"] = 1;
    value["apple"] = Json::object({{"b", true}});
    EXPECT_EQ(json_file_text(value), "{\n  \"zebra\": 1,\n  \"apple\": {\n    \"b\": true\n  }\n}\n");
    EXPECT_EQ(json_wire_text(value), R"({"zebra":1,"apple":{"b":true}})");
}

// Whatever the parser had read when it failed stays out of the error: it may
// be the token of a damaged sign-in file or a pass in a cut-off answer.
TEST(JsonText, ParseErrorsSayWhereAndWhatButNeverQuoteTheText) {
    const std::string secret = "s3cr3t-T0ken-9f8e7d";
    struct Case {
        std::string text;
        std::string where;  // the position the error names
    };
    const Case cases[] = {
        {R"({"access_token": ")" + secret, "line 1, column 38"},          // cut off inside a string
        {R"({"access_token": )" + secret + "}", "line 1, column 18"},     // a bare word
        {R"({"pass": ")" + secret + "\x01\"}", "line 1, column 30"},      // a control character
        {R"({"pass": ")" + secret + "\xff\"}", "line 1, column 30"},      // not UTF-8
        {R"({"pass": ")" + secret + R"(\uD800"})", "line 1, column 36"},  // half a surrogate pair
        {R"({"interval": 1)" + secret + "}", "line 1, column 15"},      // a number run into a word
        {"{\"n\": 1e999" + secret + "}", "byte"},                      // a number too large
        {R"({")" + secret + R"(" 1})", "line 1, column 24"},            // a key with no colon
        {R"({"a": 1} )" + secret, "line 1, column 10"},                 // text after the value
        {"", "line 1, column 1"},                                      // nothing at all
    };
    for (const auto& [text, where] : cases) {
        auto parsed = parse_json(text);
        ASSERT_FALSE(parsed) << text;
        const std::string& error = parsed.error().text;
        EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
        EXPECT_EQ(error.find("last read"), std::string::npos) << error;
        EXPECT_NE(error.find(where), std::string::npos) << error;
    }
}

std::string nested(int levels, std::string_view inner = "1") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += i % 2 ? "[" : R"({"k":)";
    text += inner;
    for (int i = levels - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
    return text;
}

TEST(JsonText, RefusesNestingDeeperThanTheLimitBeforeRecursingIntoIt) {
    auto deepest = parse_json(nested(max_json_depth));
    ASSERT_TRUE(deepest) << deepest.error().text;
    EXPECT_FALSE(json_wire_text(*deepest).empty());

    for (const int levels : {max_json_depth + 1, 60000}) {
        auto parsed = parse_json(nested(levels));
        ASSERT_FALSE(parsed) << levels;
        EXPECT_EQ(parsed.error().text, "nested deeper than 256 levels");
    }
    // Unclosed brackets alone, 120 KB of them.
    EXPECT_FALSE(parse_json(std::string(120000, '[')));
}

}  // namespace
}  // namespace corvane
