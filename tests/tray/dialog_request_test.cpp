/*
 * Checks that dialog requests and answers survive a trip through their JSON form. Each request is
 * written by dialog_request_json, read back by parse_dialog_request and must compare equal;
 * answers go through dialog_answer_json and parse_dialog_answer the same way, and their paths must
 * also keep their native bytes. Text that isn't UTF-8 must still parse, with the bad bytes
 * replaced. Malformed input must fail with an error whose text starts with a known prefix and
 * never repeats the input.
 */
#include "agent/app/dialog_request.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Builds a message-box request; kind is left at its default, and agree and cancel are passed
// through, nullopt included.
DialogRequest message(std::string title, BoxText text, std::optional<std::string> agree,
                      std::optional<std::string> cancel) {
    DialogRequest request;
    request.title = std::move(title);
    request.text = std::move(text);
    request.agree = std::move(agree);
    request.cancel = std::move(cancel);
    return request;
}

// Builds a chooser request. Only SaveFile gets a proposed name and a single extension, and only
// Files gets a list of extensions, so a Folder request carries just the title and start.
DialogRequest chooser(DialogRequest::Kind kind, std::optional<std::filesystem::path> start) {
    DialogRequest request;
    request.kind = kind;
    request.title = "Choose";
    request.start = std::move(start);
    if (kind == DialogRequest::Kind::SaveFile) {
        request.proposed = "Corvane-logs-0.10.0-20261214-1752.zip";
        request.filter_name = "Zip archive";
        request.extension = "zip";
    }
    if (kind == DialogRequest::Kind::Files) {
        request.filter_name = "Combat logs";
        request.extensions = {"txt", "gz"};
    }
    return request;
}

// A folder whose name isn't UTF-8 (Latin-1 "é"), as old file systems have.
const std::filesystem::path latin1_folder = std::filesystem::path(std::string("/home/p/Jeux/\xE9t\xE9/_retail_"));

// The cases cover each kind, an empty message text, a missing start folder and a start folder
// whose bytes aren't UTF-8.
TEST(DialogRequest, EveryKindComesBackAsItWent) {
    const DialogRequest requests[] = {
        message("Tidy up old combat logs?", {BoxText::Level::Information, "Corvane moves…\n\n\"quoted\" \\ é"},
                "Turn on", "Cancel"),
        message("Corvane", {BoxText::Level::Error, "Corvane couldn't save the zip: disk full"}, std::nullopt,
                std::nullopt),
        message("Corvane", {BoxText::Level::Warning, ""}, std::nullopt, std::nullopt),
        chooser(DialogRequest::Kind::Folder, latin1_folder),
        chooser(DialogRequest::Kind::Folder, std::nullopt),
        chooser(DialogRequest::Kind::SaveFile, std::filesystem::path("/home/p/Downloads")),
        chooser(DialogRequest::Kind::Files, latin1_folder),
    };
    for (const auto& request : requests) {
        auto back = parse_dialog_request(dialog_request_json(request));
        // ASSERT stops the case before *back is read when parsing failed, and prints the parser's
        // error.
        ASSERT_TRUE(back) << back.error().text;
        // On a mismatch the JSON that was sent is printed, to show which field was lost.
        EXPECT_EQ(*back, request) << dialog_request_json(request);
    }
}

// Answers mix a bare agree, a single path, a non-UTF-8 path and a list of paths.
TEST(DialogRequest, AnswersKeepEveryByteOfThePath) {
    const DialogAnswer answers[] = {
        {true, std::nullopt},
        {false, std::nullopt},
        {false, latin1_folder},
        {false, std::filesystem::path("/home/p/Downloads/report.zip")},
        {false, std::nullopt, {latin1_folder / "WoWCombatLog-010126_200000.txt", "/g/Logs/WoWCombatLog.txt.gz"}},
    };
    for (const auto& answer : answers) {
        auto back = parse_dialog_answer(dialog_answer_json(answer));
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(*back, answer) << dialog_answer_json(answer);
        if (answer.path) {
            // Beyond equality, the native strings must match byte for byte.
            EXPECT_EQ(back->path->native(), answer.path->native());
        }
        // Bounded by both sizes so that a length mismatch, already reported above, never indexes
        // past back->paths.
        for (std::size_t i = 0; i < answer.paths.size() && i < back->paths.size(); ++i) {
            EXPECT_EQ(back->paths[i].native(), answer.paths[i].native());
        }
    }
}

TEST(DialogRequest, ATextThatIsntUtf8IsStillShown) {
    // Shown, not kept: the stray byte becomes U+FFFD rather than failing the box.
    auto back = parse_dialog_request(
        dialog_request_json(message("Corvane", {BoxText::Level::Information, "in /g/\xE9t\xE9"}, std::nullopt,
                                    std::nullopt)));
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(back->text.text, "in /g/\xEF\xBF\xBDt\xEF\xBF\xBD");
}

// Each input embeds "secret-ish", and each is paired with the start its error must have. A message
// with agree but no cancel must fail, and so must a save request or a request with no kind.
TEST(DialogRequest, WhatDoesntReadIsAnErrorThatQuotesNothing) {
    const std::pair<std::string, std::string> requests[] = {
        {"secret-ish text", "the request isn't JSON"},
        {"[\"secret-ish\"]", "the request: the request should be an object"},
        {R"({"kind":"secret-ish","title":"t"})", "the request: kind should be"},
        {R"({"kind":"message","title":"t","level":"loud","text":"x"})", "the request: level should be"},
        {R"({"kind":"message","title":"t","level":"error","text":"x","agree":"OK"})",
         "the request: agree and cancel come together"},
        {R"({"kind":"folder","title":"t","start":"secret-ish!"})", "the request: start isn't a path's bytes"},
        {R"({"kind":"save","title":"t"})", "the request: "},
        {R"({"title":"t"})", "the request: "},
    };
    for (const auto& [json, start] : requests) {
        auto parsed = parse_dialog_request(json);
        ASSERT_FALSE(parsed) << json;
        EXPECT_TRUE(parsed.error().text.starts_with(start)) << parsed.error().text;
        // The error may name the field but must not quote what was read.
        EXPECT_EQ(parsed.error().text.find("secret-ish"), std::string::npos) << parsed.error().text;
    }
    // An empty string, an object without agreed, an agreed that isn't a boolean, and a path that
    // isn't accepted must all fail.
    const std::string answers[] = {"", "{}", R"({"agreed":"yes"})", R"({"agreed":false,"path":"%%"})"};
    for (const auto& json : answers) EXPECT_FALSE(parse_dialog_answer(json)) << json;
}

}  // namespace
}  // namespace corvane
