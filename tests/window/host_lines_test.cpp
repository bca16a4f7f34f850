/*
 * Tests the one-line texts exchanged with the settings window's host, and the check of the
 * platform web view's version. Each HostOutput and HostInput kind is written as one newline-ended
 * line and parsed back equal, while the parsers refuse every other line with an error that doesn't
 * quote it. check_web_view turns the version query's result and the platform's words into a pass
 * or fail, a log line and a reason.
 */
#include "agent/window/host_lines.h"

#include <gtest/gtest.h>

#include "agent/window/web_view_check.h"

namespace corvane {
namespace {

TEST(HostLinesTest, EveryLineReadsBackAsItWasWritten) {
    // The Log text holds a newline, a URL and a JSON fragment, and the PageMessage holds JSON
    // quotes. The writer must escape them so each line stays one line and reads back as the same
    // kind.
    const HostOutput outputs[] = {
        host_output::Version{"2.50.6"},
        host_output::PageMessage{R"({"kind":"setArchiving","on":true})"},
        host_output::Log{"the settings window can't go to https://example.com/\n{\"closed\":true}: blocked"},
        host_output::Closed{},
        host_output::Failed{"no display"},
    };
    for (const auto& output : outputs) {
        const std::string line = host_output_line(output);
        // One line, whatever the texts hold.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        auto read = parse_host_output(line);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(*read, output) << line;
    }
    // The view's own JSON has an escaped quote inside it, and the parsed View carries the title
    // taken out of that JSON as its second field.
    const std::string view = R"({"title":"Corvane settings","intro":["a \"quoted\" word"],"notice":null})";
    auto read = parse_host_input(host_view_line(view));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, HostInput(host_input::View{view, "Corvane settings"}));
    EXPECT_EQ(*parse_host_input(host_raise_line()), HostInput(host_input::Raise{}));
}

TEST(HostLinesTest, LinesThatArentTheOthersAreRefusedWithoutQuotingThem) {
    // Every refused output line gets the same fixed text, so nothing from the line reaches the
    // log. This holds whether the line is empty, a bare word, a wrong value type, a false
    // "closed", two kinds in one object, or trailing text.
    for (const char* line : {"", "secret-token", "[1]", R"({"version":3})", R"({"closed":false})",
                             R"({"version":"1","log":"x"})", R"({"message":"x"} trailing)"}) {
        const auto read = parse_host_output(line);
        ASSERT_FALSE(read) << line;
        EXPECT_EQ(read.error().text, "not a line from the settings window");
    }
    // Input errors may differ in wording, so these rows only check that the token-like value never
    // appears in them.
    for (const char* line : {"raise", R"({"raise":false})", R"({"view":"secret-token"})", R"({"view":{"intro":[]}})"}) {
        const auto read = parse_host_input(line);
        ASSERT_FALSE(read) << line;
        EXPECT_EQ(read.error().text.find("secret-token"), std::string::npos);
    }
}

// A version as the platform's check answers it.
Result<std::optional<std::string>> said(const char* version) { return std::optional<std::string>(version); }

TEST(WebViewCheckTest, TheVersionDecidesAndTheLogSaysWhy) {
    const platform::WebViewWords words{"WebKitGTK", "WebKitGTK 4.1", "https://webkitgtk.org/", "2.40"};
    // An empty minimum in the last field lets any readable version pass.
    const platform::WebViewWords any{"WebView2", "Microsoft Edge WebView2", "https://example.invalid/", ""};
    const std::string tail = ": the menu keeps the settings, and offers WebKitGTK's download page";
    struct Case {
        Result<std::optional<std::string>> answer;
        const platform::WebViewWords* words;
        WebViewCheck check;
    };
    // "10.0" passes against the minimum "2.40", so versions compare part by part as numbers, not
    // as text. A trailing newline is dropped before reading, while blank or non-numeric answers
    // fail with their own reasons.
    const Case cases[] = {
        {said("2.50.6"), &words, {true, "WebKitGTK 2.50.6"}},
        {said("2.40.0\n"), &words, {true, "WebKitGTK 2.40.0"}},
        {said("10.0"), &words, {true, "WebKitGTK 10.0"}},
        {said("2.38.6"), &words,
         {false, "no WebKitGTK (2.38.6 is older than 2.40)" + tail, "2.38.6 is older than 2.40"}},
        {said("  "), &words, {false, "no WebKitGTK (no version)" + tail, "no version"}},
        {said("2.50.x <script>"), &words,
         {false, "no WebKitGTK (an answer that isn't a version)" + tail, "an answer that isn't a version"}},
        {fail_text("the settings window's program ended with status 127"), &words,
         {false, "no WebKitGTK (the settings window's program ended with status 127)" + tail,
          "the settings window's program ended with status 127"}},
        {said("120.0.2210.91"), &any, {true, "WebView2 120.0.2210.91"}},
        {said(""), &any,
         {false, "no WebView2 (no version): the menu keeps the settings, and offers WebView2's download page",
          "no version"}},
        // No loader, or a loader that finds no runtime.
        {std::optional<std::string>(), &any,
         {false, "no WebView2 (no version): the menu keeps the settings, and offers WebView2's download page",
          "no version"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_web_view(c.answer, *c.words), c.check) << c.check.log_line;
    }
}

}  // namespace
}  // namespace corvane
