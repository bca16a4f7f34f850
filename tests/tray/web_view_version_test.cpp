#include "agent/app/web_view_version.h"

#include <gtest/gtest.h>

#include "agent/window/web_view_check.h"

namespace corvane {
namespace {

using platform::program_run::Ended;
using platform::program_run::NotFound;

// The settings window's program's answers at start, as the runner gives
// them, down to the menu's verdict: a missing program or library means the
// menu keeps the settings and offers the web view.
TEST(WebViewVersionTest, TheProgramsAnswerDecidesWhetherTheWindowCanOpen) {
    struct Case {
        platform::ProgramRun run;
        std::string version_or_error;
        bool found;
    };
    const Case cases[] = {
        {Ended{0, "{\"version\":\"2.50.6\"}\n"}, "2.50.6", true},
        {Ended{0, "{\"version\":\"2.38.6\"}\n"}, "2.38.6", false},
        {NotFound{}, "the settings window's program is missing", false},
        {Ended{127, "corvane-settings-window: error while loading shared libraries: libwebkit2gtk-4.1.so.0"},
         "the settings window's program ended with status 127", false},
        {Ended{-1, ""}, "the settings window's program crashed", false},
        {Ended{0, "WebKitGTK 2.50.6\n"}, "the settings window's program gave no version", false},
        {Error{"corvane-settings-window didn't end within 20 s"}, "corvane-settings-window didn't end within 20 s",
         false},
    };
    for (const auto& c : cases) {
        const auto version = web_view_version_of(c.run);
        EXPECT_EQ(version ? *version : version.error().text, c.version_or_error);
        const auto check = check_web_view(version, platform::web_view_words());
        EXPECT_EQ(check.found, c.found) << check.log_line;
        // What the loader said is never repeated into the log.
        EXPECT_EQ(check.log_line.find("libwebkit2gtk"), std::string::npos) << check.log_line;
    }
}

}  // namespace
}  // namespace corvane
