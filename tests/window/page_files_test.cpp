/*
 * Tests how the built-in settings page is served and guarded. The embedded files must equal their
 * sources byte for byte, and every answer of the private scheme carries the same security headers.
 * Only the page's own addresses count as the page. A message from a web view is checked for its
 * page address, its size and its JSON, then turned into a Message or into a text saying why it was
 * ignored.
 */
#include "agent/window/page_files.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Reads a page source from the folder the build defines as CORVANE_PAGE_SOURCE_DIR. Binary mode
// keeps line endings as they are, and a file that can't be opened yields an empty string, which
// fails the comparison.
std::string source_file(const char* name) {
    std::ifstream in(std::string(CORVANE_PAGE_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PageFiles, ThePageIsBuiltInByteForByte) {
    // The files are indexed html, css, js, the same order the scheme serves them for "/",
    // "/settings.css" and "/settings.js".
    const auto& files = built_in_page_files();
    EXPECT_EQ(files[0], source_file("settings.html"));
    EXPECT_EQ(files[1], source_file("settings.css"));
    EXPECT_EQ(files[2], source_file("settings.js"));
    EXPECT_NE(files[0].find(std::string(page_policy)), std::string_view::npos) << "the document repeats the policy";
}

TEST(PageFiles, TheSchemeAnswersEachRequestWithThePolicyHeaders) {
    struct Case {
        const char* method;
        const char* path;
        int status;
        std::string_view type;
        std::string_view body;
    };
    const auto& files = built_in_page_files();
    // Only GET with an exact path succeeds, and "", "/" and "/index.html" all give the document.
    // No path is normalised, so a trailing slash or ".." gives 404. The method is case-sensitive,
    // so "get" and HEAD give 405.
    const std::vector<Case> cases{
        {"GET", "", 200, "text/html; charset=utf-8", files[0]},
        {"GET", "/", 200, "text/html; charset=utf-8", files[0]},
        {"GET", "/index.html", 200, "text/html; charset=utf-8", files[0]},
        {"GET", "/settings.css", 200, "text/css; charset=utf-8", files[1]},
        {"GET", "/settings.js", 200, "text/javascript; charset=utf-8", files[2]},
        {"GET", "/favicon.ico", 404, "text/plain; charset=utf-8", ""},
        {"GET", "/settings.js/", 404, "text/plain; charset=utf-8", ""},
        {"GET", "/../settings.js", 404, "text/plain; charset=utf-8", ""},
        {"POST", "/", 405, "text/plain; charset=utf-8", ""},
        {"get", "/", 405, "text/plain; charset=utf-8", ""},
        {"HEAD", "/settings.css", 405, "text/plain; charset=utf-8", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const PageAnswer answer = answer_page_request(c.method, c.path);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // Headers compare as an ordered list, so all four come in this order on 404 and 405
        // answers too, with only Content-Type differing.
        const std::vector<std::pair<std::string_view, std::string_view>> headers{
            {"Content-Type", c.type},
            {"Content-Security-Policy", page_policy},
            {"X-Content-Type-Options", "nosniff"},
            {"Cache-Control", "no-store"},
        };
        EXPECT_EQ(answer.headers, headers);
    }
}

TEST(PageFiles, OnlyThePagesOwnAddressesBelongToIt) {
    // Only the two scheme-and-host prefixes followed by "/" belong. A missing slash, a longer
    // host, plain http, or the address inside a query string are all refused.
    const std::vector<std::pair<std::string_view, bool>> cases{
        {"corvane://localhost/", true},
        {"corvane://localhost/index.html#x", true},
        {"https://corvane.localhost/", true},
        {"corvane://localhost", false},
        {"corvane://localhost.evil.example/", false},
        {"https://corvane.localhost.evil.example/", false},
        {"http://corvane.localhost/", false},
        {"https://example.com/?corvane://localhost/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [url, belongs] : cases) EXPECT_EQ(is_settings_page(url), belongs) << url;
}

// Up to 100 characters pass unchanged; longer URLs keep 99 characters plus an ellipsis, so 300
// become 100. Characters are counted in UTF-8, so 101 two-byte "é" keep 99 of them (198 bytes)
// before the ellipsis.
TEST(PageFiles, LongAddressesAreShortenedForTheLog) {
    const std::string exact(100, 'a');
    EXPECT_EQ(shortened_url(exact), exact);
    const std::string long_url = "https://example.com/" + std::string(280, 'b');
    ASSERT_EQ(long_url.size(), 300u);
    EXPECT_EQ(shortened_url(long_url), long_url.substr(0, 99) + "…");
    std::string wide;
    for (int i = 0; i < 101; ++i) wide += "é";
    std::string expected;
    for (int i = 0; i < 99; ++i) expected += "é";
    EXPECT_EQ(shortened_url(wide), expected + "…") << "characters, not bytes";
}

TEST(PageFiles, MessagesFromThePageAreCheckedInOrder) {
    const std::string page = "corvane://localhost/";
    std::string exact = R"({"kind":"ready"})";
    // Spaces go in before the closing brace until the object is page_message_limit bytes, which
    // the assertion pins at 256; one more space makes 257, which is refused for size.
    exact.insert(exact.size() - 1, std::string(page_message_limit - exact.size(), ' '));
    ASSERT_EQ(exact.size(), 256u);
    const std::string over = exact + " ";
    struct Case {
        std::string url;
        std::string body;
        std::variant<Message, std::string> outcome;
    };
    const std::vector<Case> cases{
        {page, R"({"kind":"setArchiving","on":true})", Message{message::SetArchiving{true}}},
        {"https://corvane.localhost/", R"({"kind":"close"})", Message{message::Close{}}},
        {page, exact, Message{message::Ready{}}},
        {page, over, std::string("a message from the settings window ignored: a message of 257 bytes (at most 256)")},
        {"https://elsewhere.example/", R"({"kind":"signOut"})", std::string("a message not from the settings page: ignored")},
        {page, R"({"kind":"signOut"} trailing)", std::string()},
        {page, R"({"kind":"bogus"})",
         std::string("a message from the settings window ignored: not a message: its \"kind\" isn't one the window sends")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const PageMessage outcome = check_page_message(c.url, c.body);
        // An empty expected text marks a parse refusal whose wording isn't pinned. Only its prefix
        // is checked, along with the rule that the input's "trailing" must not appear in it.
        if (const auto* expected = std::get_if<std::string>(&c.outcome); expected && expected->empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
            EXPECT_TRUE(std::get<std::string>(outcome).starts_with(
                "a message from the settings window ignored: not a message: "));
            EXPECT_EQ(std::get<std::string>(outcome).find("trailing"), std::string::npos);
        } else {
            EXPECT_EQ(outcome, c.outcome);
        }
    }
}

}  // namespace
}  // namespace corvane
