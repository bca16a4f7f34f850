/*
 * Tests choose_settings_host over four combinations: the web view check found or too old, and an
 * embedded host and a browser host present or absent. For each it checks the chosen host pointer,
 * whether the settings go to the browser, whether the window can open, and the log line. When
 * neither the web view nor a browser host is available, the embedded host is still returned, but
 * found is false.
 */
#include "agent/app/settings_host_choice.h"

#include <gtest/gtest.h>

#include "tests/tray/recording_settings_host.h"

namespace corvane {
namespace {

using testing::RecordingSettingsHost;

TEST(SettingsHostChoiceTest, TheWebViewWhereFoundElseThePlayersBrowserElseTheMenu) {
    RecordingSettingsHost embedded;
    RecordingSettingsHost browser;
    // The last word is the oldest accepted version, which the check compares against the version
    // given.
    const platform::WebViewWords words{"WebKitGTK", "WebKitGTK 4.1", "https://webkitgtk.example/", "2.40"};
    const WebViewCheck found = check_web_view(std::optional<std::string>("2.50.6"), words);
    // 2.38.1 is below 2.40, so this check is not found and its log line names both versions.
    const WebViewCheck old = check_web_view(std::optional<std::string>("2.38.1"), words);
    struct Case {
        const char* name;
        WebViewCheck check;
        SettingsHost* embedded;
        SettingsHost* browser;
        SettingsHost* host;
        bool in_browser;
        bool can_open;
        std::string line;
    };
    const Case cases[] = {
        {"found", found, &embedded, &browser, &embedded, false, true, "WebKitGTK 2.50.6"},
        {"missing, with a browser", old, &embedded, &browser, &browser, true, true,
         "no WebKitGTK (2.38.1 is older than 2.40): the settings open in the browser"},
        {"no embedded host in this face", found, nullptr, &browser, &browser, true, true,
         "no WebKitGTK (none in this program): the settings open in the browser"},
        {"missing, without one", old, &embedded, nullptr, &embedded, false, false,
         "no WebKitGTK (2.38.1 is older than 2.40): the menu keeps the settings, and offers WebKitGTK's download page"},
    };
    for (const Case& c : cases) {
        // Embedded and browser are passed as pointers; a null one counts as absent, as the third
        // and fourth cases show.
        const SettingsHostChoice choice = choose_settings_host(c.check, c.embedded, c.browser, words);
        EXPECT_EQ(choice.host, c.host) << c.name;
        EXPECT_EQ(choice.in_browser, c.in_browser) << c.name;
        EXPECT_EQ(choice.web_view.found, c.can_open) << c.name;
        EXPECT_EQ(choice.web_view.log_line, c.line) << c.name;
    }
}

}  // namespace
}  // namespace corvane
