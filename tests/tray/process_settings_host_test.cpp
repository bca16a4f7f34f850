/*
 * Tests ProcessSettingsHost by running small shell scripts as real child processes that write the
 * same JSON lines the window's program writes and read what the host sends on their input. Each
 * test writes a script into a temporary folder and opens a host on it with recorded() callbacks.
 * Those callbacks append short texts to events, and the test spins GLib's default main context
 * until enough events have arrived. The tests check which line becomes which event, that the end
 * is reported at most once, and what render, raise and close do to the child.
 */
#include "tray/glib/process_settings_host.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// Stand-ins for the window's program: small shell scripts run as real
// processes, talking the same lines the window does.
class ProcessSettingsHostTest : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<std::string> events;

    // The body follows a shebang line and the owner gets read, write and execute, so the host can
    // run the file directly; writing the same name again replaces the earlier script.
    std::filesystem::path script(const std::string& name, const std::string& body) {
        const auto path = dir / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    // Each event is recorded as its kind word plus its text, so one vector shows both the order
    // and the kind of all five events; the lambdas capture this, so the Events must not outlive
    // the fixture.
    SettingsHost::Events recorded() {
        SettingsHost::Events given;
        given.page_message = [this](const std::string& text) { events.push_back("message " + text); };
        given.log = [this](const std::string& line) { events.push_back("log " + line); };
        given.closed = [this] { events.push_back("closed"); };
        given.failed = [this](const std::string& why) { events.push_back("failed " + why); };
        given.ended = [this](const std::string& why) { events.push_back("ended " + why); };
        return given;
    }
    // Runs GLib's loop until there are count events (or a generous minute).
    void run_until(std::size_t count) {
        // A blocking iteration waits for the next source to fire, so the deadline is checked only
        // between wake-ups; a script that never writes again holds the loop until the host's own
        // sources fire.
        const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (events.size() < count && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    }
};

TEST_F(ProcessSettingsHostTest, LinesBecomeEventsAndTheEndIsToldOnce) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> events;
    };
    // The version line in "crash" gives no event of its own. A "failed" or "closed" line is the
    // last event even though the script then exits, while a plain exit or signal becomes an
    // "ended" event.
    const Case cases[] = {
        {"crash", R"(echo '{"version":"2.50.6"}'; echo '{"message":"{\"kind\":\"ready\"}"}'; kill -9 $$)",
         {"message {\"kind\":\"ready\"}", "ended ended by signal 9"}},
        {"exit", R"(echo '{"log":"the settings window can'"'"'t go to https://example.com/: blocked"}'; exit 3)",
         {"log the settings window can't go to https://example.com/: blocked", "ended it ended with status 3"}},
        {"no display", R"(echo '{"failed":"there is no display to show it on"}'; exit 1)",
         {"failed there is no display to show it on"}},
        {"closed by the player", R"(echo '{"closed":true}'; exit 0)", {"closed"}},
        {"garbage", R"(echo 'secret-token'; exit 0)",
         {"log the settings window said something unreadable: not a line from the settings window",
          "ended it ended with status 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // A fresh host per case, on a script file that each case overwrites under the same name.
        ProcessSettingsHost host(script("host.sh", c.body));
        ASSERT_TRUE(host.open(recorded()));
        // Waiting only for the expected count, then draining the loop without blocking, lets a
        // duplicate or late "ended" event show up in the comparison below.
        run_until(c.events.size());
        // Nothing more comes after the end.
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(ProcessSettingsHostTest, ViewsGoDownAndClosingEndsTheProgramQuietly) {
    // Echoes each line it is given back as a page message, until its input closes.
    const auto echo = script("echo.sh", "while read -r line; do printf '{\"message\":\"%s\"}\\n' \"$(printf %s \"$line\" | "
                                        "tr -d '\"{}')\"; done; echo ended >> \"$0.ends\"\n");
    ProcessSettingsHost host(echo);
    ASSERT_TRUE(host.open(recorded()));
    ASSERT_TRUE(host.render(R"({"title":"Corvane settings"})"));
    host.raise();
    run_until(2);
    EXPECT_EQ(events, (std::vector<std::string>{"message view:title:Corvane settings", "message raise:true"}));
    host.close();
    // After close the host refuses to render and returns false.
    EXPECT_FALSE(host.render(R"({"title":"x"})"));
    // Its input closed: it ends by itself, and no event says it ended.
    const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    // No event will wake the loop here, so it polls without blocking and sleeps ten milliseconds
    // between checks until the script has written its marker file on reaching the end of its
    // input.
    while (!std::filesystem::exists(echo.string() + ".ends") && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(10000);
    }
    EXPECT_TRUE(std::filesystem::exists(echo.string() + ".ends"));
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    // Still exactly the two messages: the child's end after close produced no "ended" event.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ProcessSettingsHostTest, AProgramThatIsntThereCantOpen) {
    // Opening a program path that doesn't exist fails at open itself, before any event.
    ProcessSettingsHost host(dir / "missing");
    EXPECT_FALSE(host.open(recorded()));
}

}  // namespace
}  // namespace corvane
