#include "platform/web_view.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide_text.h"
#else
#include <sys/stat.h>
#endif

#include "agent/window/web_view_check.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::TempDir;
using corvane::testing::write_file;

// What the start-up check makes of the answer, down to the menu's verdict.
struct Answer {
    std::string version_or_error;  // "-" for nothing
    bool found;
};

Answer answer_of(const Result<std::optional<std::string>>& version) {
    const auto check = check_web_view(version, web_view_words());
    // What failed to load is never repeated into the log.
    EXPECT_EQ(check.log_line.find("libwebkit2gtk"), std::string::npos) << check.log_line;
    if (!version) return {version.error().text, check.found};
    return {version->value_or("-"), check.found};
}

#ifndef _WIN32
// The settings window's program beside the tray, played by a shell script
// that answers only the question the check asks.
void place_window_program(const TempDir& folder, const std::string& answer) {
    const auto program = folder / "corvane-settings-window";
    write_file(program, "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = --version ] || exit 64\n" + answer + "\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
}

TEST(WebView, TheWindowProgramsAnswerDecidesWhetherTheWindowCanOpen) {
    struct Case {
        const char* program;  // nullptr: none beside the tray
        Answer answer;
    };
    const Case cases[] = {
        {R"(echo '{"version":"2.50.6"}'; echo "a library's chatter")", {"2.50.6", true}},
        {R"(echo '{"version":"2.38.6"}')", {"2.38.6", false}},
        {nullptr, {"the settings window's program is missing", false}},
        {"echo 'corvane-settings-window: error while loading shared libraries: libwebkit2gtk-4.1.so.0' >&2; exit 127",
         {"the settings window's program ended with status 127", false}},
        {"kill -SEGV $$", {"the settings window's program crashed", false}},
        {"echo 'WebKitGTK 2.50.6'", {"the settings window's program gave no version", false}},
        {R"(echo '{"version":2.5}')", {"the settings window's program gave no version", false}},
        {R"(echo '{"version":"2.50.6","more":1}')", {"the settings window's program gave no version", false}},
    };
    for (const auto& c : cases) {
        const TempDir folder;
        if (c.program) place_window_program(folder, c.program);
        const auto answer = answer_of(installed_web_view_version(folder.path()));
        EXPECT_EQ(answer.version_or_error, c.answer.version_or_error) << (c.program ? c.program : "none");
        EXPECT_EQ(answer.found, c.answer.found) << answer.version_or_error;
    }
}
#else
// WebView2's loader beside the program, played by a DLL of the test's own
// that exports the loader's version query and answers what
// CORVANE_FAKE_WEB_VIEW_ANSWER says (tests/platform/fake_web_view_loader.cpp).
void place_loader(const TempDir& folder) {
    std::filesystem::copy_file(utf8_path(CORVANE_FAKE_WEB_VIEW_LOADER_PATH), folder / "WebView2Loader.dll");
}

TEST(WebView, TheLoaderBesideTheProgramTellsTheRuntimesVersion) {
    struct Case {
        const char* loader_says;  // nullptr: no loader
        Answer answer;
    };
    const Case cases[] = {
        {nullptr, {"-", false}},
        {"version 130.0.2849.80", {"130.0.2849.80", true}},
        {"version caf\xc3\xa9 1.0", {"caf\xc3\xa9 1.0", true}},
        // Current loaders say "file not found", older ones succeed with no string.
        {"no runtime", {"-", false}},
        {"success without a version", {"-", false}},
        {"denied",
         {"WebView2's loader failed: " + testing::system_error_words(EACCES, ERROR_ACCESS_DENIED) + " (0x80070005)",
          false}},
    };
    for (const auto& c : cases) {
        const TempDir folder;
        if (c.loader_says) {
            place_loader(folder);
            ASSERT_TRUE(SetEnvironmentVariableW(L"CORVANE_FAKE_WEB_VIEW_ANSWER", wide_text(c.loader_says).c_str()));
        }
        const auto answer = answer_of(installed_web_view_version(folder.path()));
        EXPECT_EQ(answer.version_or_error, c.answer.version_or_error) << (c.loader_says ? c.loader_says : "none");
        EXPECT_EQ(answer.found, c.answer.found) << answer.version_or_error;
    }
    SetEnvironmentVariableW(L"CORVANE_FAKE_WEB_VIEW_ANSWER", nullptr);
}

// A file of that name that isn't a loader is a real failure, not a missing runtime.
TEST(WebView, ALoaderThatDoesntLoadIsAnError) {
    const TempDir folder;
    write_file(folder / "WebView2Loader.dll", "not a library");
    const auto version = installed_web_view_version(folder.path());
    ASSERT_FALSE(version);
    EXPECT_TRUE(version.error().text.starts_with("can't load WebView2's loader: ")) << version.error().text;
}
#endif

}  // namespace
}  // namespace corvane::platform
