/*
 * Tests SettingsWindow against a recording tray and a recording host, with the test playing the
 * page by posting messages and the player by calling the host's event callbacks. Opening calls the
 * host's open, logs a line, asks for the older logs list and tells the tray the window changed.
 * Nothing is drawn until the page posts "ready". After that, each readable message is answered
 * with a fresh view, and closing, ending and failing each leave the window closed with a different
 * availability afterwards.
 */
#include "agent/app/settings_window.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "tests/tray/recording_settings_host.h"
#include "tests/tray/recording_window_tray.h"
#include "tests/window/window_fixture.h"

namespace corvane {
namespace {

using testing::RecordingSettingsHost;
using testing::RecordingTray;

class SettingsWindowTest : public ::testing::Test {
protected:
    RecordingTray tray;
    RecordingSettingsHost host;
    // The window is built with the tray, a pointer to the host, a web view flag of true and the
    // version. tray and host are declared first, so they exist before the window takes them and
    // outlive it.
    SettingsWindow window{tray, &host, true, "0.10.0"};

    // Every test starts signed in; tests change the status through tray.shown_status before
    // opening or refreshing.
    SettingsWindowTest() { tray.shown_status = testing::signed_in_status(); }

    // Opens the window and lets the page ask for its first view.
    void open_ready(bool welcome = false) {
        window.open(welcome);
        host.post(R"({"kind":"ready"})");
        // Clearing after the first view leaves only what the test's own message causes in sent and
        // lines.
        tray.sent.clear();
        tray.lines.clear();
    }
    std::string last_view() const { return host.views.empty() ? "" : host.views.back(); }
};

TEST_F(SettingsWindowTest, WhileOpenTheLogsListIsAskedForAgainAtEachWake) {
    // Before any opening this call sends nothing; it sends only while the window is open, as the
    // three steps show.
    window.list_older_logs_again();
    EXPECT_TRUE(tray.sent.empty()) << "a closed window asks for nothing";
    window.open();
    tray.sent.clear();
    window.list_older_logs_again();
    EXPECT_EQ(tray.sent, (std::vector<std::string>{"ListOlderLogs"}));
    window.close();
    window.list_older_logs_again();
    EXPECT_EQ(tray.sent.size(), 1u);
}

TEST_F(SettingsWindowTest, OpensRaisesAndClosesAndAnOpeningAsksForTheLogsList) {
    EXPECT_EQ(window.availability(), SettingsAvailability::CanOpen);
    window.open();
    EXPECT_TRUE(window.is_open());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open"}));
    EXPECT_EQ(tray.lines, (std::vector<std::string>{"the settings window opened"}));
    EXPECT_EQ(tray.sent, (std::vector<std::string>{"ListOlderLogs"}));
    EXPECT_EQ(tray.changes, 1);
    // Nothing is drawn until the page has loaded and says so.
    EXPECT_TRUE(host.views.empty());
    host.post(R"({"kind":"ready"})");
    ASSERT_EQ(host.views.size(), 1u);
    EXPECT_TRUE(last_view().starts_with(R"({"title":"Corvane settings")")) << last_view();

    // A second open while open raises the existing window instead of opening the host again.
    window.open();
    EXPECT_EQ(host.calls.back(), "raise");
    EXPECT_EQ(host.count("open"), 1u);

    // The player closing it makes the window call the host's close too, log the line and count a
    // second change.
    host.events.closed();  // the player closed it
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(tray.lines.back(), "the settings window closed");
    EXPECT_EQ(tray.changes, 2);
    EXPECT_EQ(host.calls.back(), "close");
    // A closed window draws nothing; a later status is no news to it.
    window.refresh();
    EXPECT_EQ(host.views.size(), 1u);
}

TEST_F(SettingsWindowTest, TheWelcomeMarksItselfSeenAndShowsItsTitle) {
    tray.shown_status->sign_in = sign_in_status::SignedOut{};
    window.open(true);
    EXPECT_EQ(tray.lines, (std::vector<std::string>{"the welcome opened"}));
    // The welcome sends SetWelcomed before the logs list request.
    EXPECT_EQ(tray.sent, (std::vector<std::string>{"SetWelcomed", "ListOlderLogs"}));
    host.post(R"({"kind":"ready"})");
    EXPECT_TRUE(last_view().starts_with(R"({"title":"Welcome to Corvane")")) << last_view();
    // Closing forgets the welcome: the next opening is the settings.
    host.post(R"({"kind":"close"})");
    EXPECT_FALSE(window.is_open());
    window.open();
    host.post(R"({"kind":"ready"})");
    EXPECT_TRUE(last_view().starts_with(R"({"title":"Corvane settings")")) << last_view();
}

TEST_F(SettingsWindowTest, AMessageIsActedOnOnlyWhileItsControlIsOnShow) {
    struct Case {
        const char* name;
        std::function<void(ServiceStatus&)> status;
        std::string message;
        std::vector<std::string> sent;
        std::vector<std::string> lines;
    };
    // A message is acted on only when the current view shows its control. signIn is shown only
    // while signed out, and setArchiving only for the value opposite to the current one. Turning
    // archiving on also logs that it was agreed in the window. An extra field makes the message
    // unreadable.
    const Case cases[] = {
        {"sign in while signed out", [](ServiceStatus& s) { s.sign_in = sign_in_status::SignedOut{}; },
         R"({"kind":"signIn"})", {"SignIn"}, {}},
        {"sign in while signed in", [](ServiceStatus&) {}, R"({"kind":"signIn"})", {},
         {"the settings window's SignIn isn't on show: ignored"}},
        {"turn on what is on", [](ServiceStatus& s) { s.archiving_on = true; }, R"({"kind":"setArchiving","on":true})",
         {}, {"the settings window's SetArchiving { on: true } isn't on show: ignored"}},
        {"turn off what is on", [](ServiceStatus& s) { s.archiving_on = true; },
         R"({"kind":"setArchiving","on":false})", {"SetArchiving false"}, {}},
        {"turn on what is off", [](ServiceStatus&) {}, R"({"kind":"setArchiving","on":true})", {"SetArchiving true"},
         {"tidy up old combat logs: agreed in the window"}},
        {"not a message", [](ServiceStatus&) {}, R"({"kind":"signIn","extra":1})", {},
         {"a message from the settings window ignored: not a message: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray.shown_status = testing::signed_in_status();
        c.status(*tray.shown_status);
        open_ready();
        const std::size_t views = host.views.size();
        host.post(c.message);
        EXPECT_EQ(tray.sent, c.sent);
        ASSERT_EQ(tray.lines.size(), c.lines.size());
        // Lines are compared by prefix because the logged text may carry more after it, such as
        // the detail after "not a message: ".
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_TRUE(tray.lines[i].starts_with(c.lines[i])) << tray.lines[i];
        // Every message read gets a view back, so the page gives the control back; an unreadable one doesn't.
        const bool readable = std::string(c.name) != "not a message";
        EXPECT_EQ(host.views.size(), views + (readable ? 1 : 0));
        // Closing between cases lets open_ready open afresh with the next case's status.
        window.close();
    }
}

TEST_F(SettingsWindowTest, ANewStatusPushesANewViewAndTheSameOneDoesNot) {
    open_ready();
    const std::size_t views = host.views.size();
    window.refresh();
    // An unchanged status renders nothing new.
    EXPECT_EQ(host.views.size(), views);
    tray.shown_status->archiving_on = true;
    window.refresh();
    ASSERT_EQ(host.views.size(), views + 1);
    // With archiving on, the view's control carries the message that would turn it off.
    EXPECT_NE(last_view().find(R"({"kind":"setArchiving","on":false})"), std::string::npos);
    // A view that didn't reach the page is sent again at the next change.
    host.render_fails = Error{"the page is gone"};
    tray.shown_status->archiving_on = false;
    window.refresh();
    EXPECT_EQ(tray.lines.back(), "can't send the settings window its view: the page is gone");
    host.render_fails.reset();
    window.refresh();
    // The failed view was not counted as sent, so refreshing with the same status sends it again:
    // two new views in all since the start.
    EXPECT_EQ(host.views.size(), views + 2);
}

TEST_F(SettingsWindowTest, AHostThatEndsCanBeOpenedAgainAndOneThatFailsBarsTheWindow) {
    open_ready();
    // A copy of the first opening's callbacks, to check below that they are cut off once the
    // window reopens.
    auto old_events = host.events;
    host.events.ended("killed by signal 9");
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(tray.lines.back(), "the settings window ended unexpectedly (killed by signal 9): Settings… opens it again");
    // An end leaves the window openable, unlike a failure below.
    EXPECT_EQ(window.availability(), SettingsAvailability::CanOpen);
    window.open();
    EXPECT_TRUE(window.is_open());
    // The earlier window's events are no longer heard.
    old_events.closed();
    old_events.page_message(R"({"kind":"close"})");
    // Neither the stale closed nor the stale close message affects the reopened window.
    EXPECT_TRUE(window.is_open());

    host.events.failed("no display");
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(tray.lines.back(), "can't open the settings window (no display): the menu keeps the settings");
    // After a failure the window can't open, so the two later opening calls leave the host's open
    // count at two.
    EXPECT_EQ(window.availability(), SettingsAvailability::CantOpen);
    window.open();
    window.open_at_upload();
    EXPECT_EQ(host.count("open"), 2u);
}

TEST_F(SettingsWindowTest, AvailabilityFollowsTheHostAndTheStartUpCheck) {
    struct Case {
        bool has_host;
        bool web_view;
        std::optional<Error> open_fails;
        SettingsAvailability before;
        SettingsAvailability after;
        std::vector<std::string> lines;
    };
    // With no web view the availability is NeedsWebView whether or not a host exists. With a web
    // view but no host it is NoWindow. In both cases open logs nothing. A host whose open fails
    // turns CanOpen into CantOpen and logs why.
    const Case cases[] = {
        {true, true, std::nullopt, SettingsAvailability::CanOpen, SettingsAvailability::CanOpen,
         {"the welcome opened"}},
        {true, true, Error{"no such program"}, SettingsAvailability::CanOpen, SettingsAvailability::CantOpen,
         {"can't open the settings window (no such program): the menu keeps the settings"}},
        {true, false, std::nullopt, SettingsAvailability::NeedsWebView, SettingsAvailability::NeedsWebView, {}},
        {false, true, std::nullopt, SettingsAvailability::NoWindow, SettingsAvailability::NoWindow, {}},
        {false, false, std::nullopt, SettingsAvailability::NeedsWebView, SettingsAvailability::NeedsWebView, {}},
    };
    for (const auto& c : cases) {
        RecordingTray other;
        RecordingSettingsHost other_host;
        other_host.open_fails = c.open_fails;
        // Each case gets its own tray and host, so lines and sent hold only this window's doings.
        SettingsWindow made(other, c.has_host ? &other_host : nullptr, c.web_view, "0.10.0");
        EXPECT_EQ(made.availability(), c.before);
        made.open(true);
        EXPECT_EQ(made.availability(), c.after);
        EXPECT_EQ(other.lines, c.lines);
        // The welcome is marked seen only by a window that opened.
        EXPECT_EQ(std::count(other.sent.begin(), other.sent.end(), "SetWelcomed"), made.is_open() ? 1 : 0);
    }
}

TEST_F(SettingsWindowTest, TheFolderPickerLeavesItsLineAndWaitsForAnOpenDialog) {
    open_ready();
    tray.folder_answer = chosen_folder::Missing{"/nowhere"};
    host.post(R"({"kind":"changeFolder"})");
    EXPECT_EQ(tray.asked, (std::vector<std::string>{"folder picker"}));
    // A missing folder leaves a line in the view, found here by the word "bad".
    EXPECT_NE(last_view().find("bad"), std::string::npos) << last_view();
    const std::string with_line = last_view();

    // While another dialog is open the message waits: no picker, and the page gets its control back.
    tray.dialog = true;
    const std::size_t views = host.views.size();
    host.post(R"({"kind":"changeFolder"})");
    host.post(R"({"kind":"chooseLogs"})");
    EXPECT_EQ(tray.asked.size(), 1u);
    // Both waiting messages still get a view each, so the page gets its controls back, and neither
    // picker runs.
    EXPECT_EQ(host.views.size(), views + 2);
    tray.dialog = false;

    // Cancelling clears the line.
    tray.folder_answer.reset();
    // An empty answer, as from a cancelled picker, removes the earlier line from the view.
    host.post(R"({"kind":"changeFolder"})");
    EXPECT_NE(last_view(), with_line);
    EXPECT_EQ(last_view().find("bad"), std::string::npos) << last_view();
}

TEST_F(SettingsWindowTest, ChosenLogsAreListedOnceAndTicked) {
    open_ready();
    tray.logs_answer = {"/elsewhere/WoWCombatLog-010126_200000.txt", "/elsewhere/WoWCombatLog-020126_200000.txt.gz"};
    host.post(R"({"kind":"chooseLogs"})");
    host.post(R"({"kind":"chooseLogs"})");
    // Choosing the same two files twice lists them once each: the second request names two files,
    // not four.
    EXPECT_EQ(tray.lines, (std::vector<std::string>{"2 log file(s) chosen to upload", "2 log file(s) chosen to upload"}));
    EXPECT_EQ(tray.sent,
              (std::vector<std::string>{
                  "ListOlderLogs WoWCombatLog-010126_200000.txt WoWCombatLog-020126_200000.txt.gz",
                  "ListOlderLogs WoWCombatLog-010126_200000.txt WoWCombatLog-020126_200000.txt.gz"}));
    // The player closed the window while choosing: nothing is added or sent.
    tray.sent.clear();
    // The picker closes the window while it is open; once the picker returns, the window sends
    // nothing for the closed page.
    tray.while_picking = [&] { host.events.closed(); };
    window.open();
    host.post(R"({"kind":"ready"})");
    tray.sent.clear();
    host.post(R"({"kind":"chooseLogs"})");
    EXPECT_TRUE(tray.sent.empty());
    EXPECT_FALSE(window.is_open());
}

TEST_F(SettingsWindowTest, UploadOlderLogsFromTheMenuScrollsEachTimeItIsAsked) {
    window.open_at_upload();
    host.post(R"({"kind":"ready"})");
    // The first opening at upload asks the page to scroll with a count of one.
    EXPECT_NE(last_view().find(R"("scrollTo":{"section":"upload","n":1})"), std::string::npos) << last_view();
    tray.sent.clear();
    window.open_at_upload();
    EXPECT_EQ(host.calls.back(), "raise");
    EXPECT_EQ(tray.sent, (std::vector<std::string>{"ListOlderLogs"}));
    // Asking again while open raises the window, asks for the logs list again and sends a view
    // whose count is now two, so the page scrolls again.
    EXPECT_NE(last_view().find(R"("scrollTo":{"section":"upload","n":2})"), std::string::npos) << last_view();
    // After closing, the count starts again.
    window.close();
    window.open_at_upload();
    host.post(R"({"kind":"ready"})");
    // Closing resets the count, so the next opening scrolls with one again.
    EXPECT_NE(last_view().find(R"("scrollTo":{"section":"upload","n":1})"), std::string::npos) << last_view();
}

TEST_F(SettingsWindowTest, TheTraysOwnSwitchesAndAddresses) {
    open_ready();
    host.post(R"({"kind":"setStartAtLogin","on":true})");
    host.post(R"({"kind":"openLiveSession"})");
    // The live session address comes from the signed-in status; the tray refuses to open any
    // address, so a line is logged.
    EXPECT_EQ(tray.asked, (std::vector<std::string>{"start at login true", "open https://corvane.example/live/abc"}));
    EXPECT_EQ(tray.lines, (std::vector<std::string>{"couldn't open the live session page: no browser here"}));
    // The view shows the switch as it now is.
    EXPECT_NE(last_view().find(R"({"kind":"setStartAtLogin","on":false})"), std::string::npos) << last_view();
    // "close" sends no view after it.
    const std::size_t views = host.views.size();
    host.post(R"({"kind":"close"})");
    // A "close" message gets no view back, unlike every other readable message.
    EXPECT_EQ(host.views.size(), views);
    EXPECT_FALSE(window.is_open());
}

}  // namespace
}  // namespace corvane
