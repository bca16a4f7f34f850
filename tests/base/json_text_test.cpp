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

TEST(JsonText, ParseErrorsLoseTheLibraryPrefix) {
    auto parsed = parse_json("{oops");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text.find("[json.exception"), std::string::npos) << parsed.error().text;
    EXPECT_NE(parsed.error().text.find("parse error"), std::string::npos) << parsed.error().text;
}

}  // namespace
}  // namespace corvane
