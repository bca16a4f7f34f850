/*
 * Tests the tray menu. It checks the text helpers, which cap lengths in code points, and the
 * mapping between menu actions and their ids. Most tests build a ServiceStatus and TrayInputs,
 * pass them to build_menu_model and compare the result's entries, tooltip and icon. Entries are
 * compared through outline, which renders each entry as one line: actions end with their id in
 * parentheses, checkboxes start with [x] or [ ], separators are "---", and submenu children are
 * indented. Other tests check that same_shape ignores texts but not structure, and use
 * UploadActivity with a ManualClock to turn byte counts into recent_activity.
 */
#include "agent/app/menu_model.h"

#include <gtest/gtest.h>

#include "agent/app/upload_activity.h"
#include "agent/base/text.h"
#include "tests/tray/menu_outline.h"

namespace corvane {
namespace {

using testing::outline;
using Lines = std::vector<std::string>;

// Base inputs: version 0.10.0 and NoWindow, which puts the settings entries in the menu itself;
// tests change single fields from here.
TrayInputs inputs_in_menu() {
    TrayInputs inputs;
    inputs.version = "0.10.0";
    inputs.settings = SettingsAvailability::NoWindow;
    return inputs;
}

// A signed-in status whose logs folder was found with a log by a usual-folder search, sending a
// log that has reached the given byte count. The dashboard URL makes the live-session entry
// appear.
ServiceStatus signed_in_sending(std::uint64_t bytes) {
    ServiceStatus status;
    status.sign_in = sign_in_status::SignedInAs{"Aldryr", true};
    status.logs_folder = {LogsFolderStatus::State::FoundWithLog, std::filesystem::path("/games/wow/_retail_/Logs"),
                          SearchSource{SearchSource::Kind::UsualFolder, "", "", "/home/ann/.wine", ""}};
    status.live_upload = live_upload_status::Sending{"WoWCombatLog-121426_150000.txt", bytes};
    status.dashboard_url = "http://127.0.0.1/live/1";
    return status;
}

// Text longer than the limit keeps limit − 1 characters plus "…", so the result is exactly the
// limit: 65 'a' become 63 'a' and "…", 64 in all.
TEST(MenuText, CutsToTheLimitInCharacters) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"short", 64, "short"},
        {std::string(64, 'a'), 64, std::string(64, 'a')},
        {std::string(65, 'a'), 64, std::string(63, 'a') + "…"},
        // Characters, not bytes: 64 two-byte letters stay whole, 65 are cut after 63.
        {[] { std::string s; for (int i = 0; i < 64; ++i) s += "é"; return s; }(), 64,
         [] { std::string s; for (int i = 0; i < 64; ++i) s += "é"; return s; }()},
        {[] { std::string s; for (int i = 0; i < 65; ++i) s += "é"; return s; }(), 64,
         [] { std::string s; for (int i = 0; i < 63; ++i) s += "é"; return s + "…"; }()},
    };
    for (const auto& c : cases) {
        const std::string shown = cut_text(c.text, c.limit);
        EXPECT_EQ(shown, c.shown) << c.text;
        // code_points counts characters, so a cut must never split a multi-byte letter.
        EXPECT_LE(code_points(shown), c.limit);
    }
}

// Every expected result here is at most 48 code points. forty_eight stays whole, and one more
// letter forces a cut.
TEST(MenuText, ShortensPathsKeepingTheirEnd) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::string forty_eight = "/home/player/Games/world-of-warcraft/_retail_/Lo";
    // Leading parts after the first are dropped, and as many trailing parts as fit are kept after
    // "…".
    const Case cases[] = {
        {R"(C:\Program Files (x86)\World of Warcraft\_retail_\Logs)", R"(C:\…\World of Warcraft\_retail_\Logs)"},
        {forty_eight, forty_eight},
        {forty_eight + "g", "/…/player/Games/world-of-warcraft/_retail_/Log"},
        // Mixed separators split at "/".
        {R"(D:/Spiele\Blizzard/World of Warcraft Retail Edition/_retail_/Logs)",
         R"(D:/…/_retail_/Logs)"},
        // No last part fits: the two ends.
        {"/" + std::string(60, 'x'), "/" + std::string(22, 'x') + "…" + std::string(24, 'x')},
        {std::string(30, 'a') + std::string(30, 'b'), std::string(23, 'a') + "…" + std::string(24, 'b')},
    };
    // In the 49-character case "home" is dropped and the last part loses a letter, giving "/…/"
    // plus 45 characters, which is 48. In the mixed-separator case "Spiele\Blizzard" counts as one
    // part, and keeping "World of Warcraft Retail Edition" would make 51, so only the last two
    // parts remain.
    for (const auto& c : cases) {
        EXPECT_EQ(shorten_path(c.path), c.shown) << c.path;
        // The no-separator and single-part cases keep 23 or 22 characters of the head and 24 of
        // the tail around "…", which also comes to 48.
        EXPECT_LE(code_points(shorten_path(c.path)), menu_path_limit);
    }
}

// Casting each index assumes MenuAction values run from 0 to menu_action_count − 1.
TEST(MenuActions, EveryIdGoesBothWays) {
    for (std::size_t i = 0; i < menu_action_count; ++i) {
        const auto action = static_cast<MenuAction>(i);
        EXPECT_EQ(menu_action_from_id(menu_action_id(action)), action) << i;
    }
    EXPECT_EQ(menu_action_id(MenuAction::SignIn), "sign-in");
    EXPECT_EQ(menu_action_id(MenuAction::GetWebView2), "get-webview2");
    EXPECT_EQ(menu_action_id(MenuAction::Quit), "quit");
    // Lookup is exact: a different case, an empty id or a trailing space all give nullopt.
    EXPECT_EQ(menu_action_from_id("Quit"), std::nullopt);
    EXPECT_EQ(menu_action_from_id(""), std::nullopt);
    EXPECT_EQ(menu_action_from_id("quit "), std::nullopt);
}

// When Settings can open, the tip at entry 2 points to the Settings window instead of "below".
TEST(MenuModelTest, TheTipThatNamesSettingsOpensThem) {
    ServiceStatus status = signed_in_sending(1536);
    status.addon = AddonStatus{AddonState{AddonState::Kind::Current, ""}, std::nullopt};
    TrayInputs inputs = inputs_in_menu();
    inputs.settings = SettingsAvailability::CanOpen;
    EXPECT_EQ(outline(build_menu_model(status, inputs).entries).at(2),
              "Tip: turn on \"Check the game's set-up\" in Settings… (settings)");
}

// NoWindow puts every toggle in the menu. 1536 bytes show as 1.5 KB (1536 / 1024), and with no
// recent activity the state reads "Up to date". The login problem text becomes a "Problem:" label
// right under its checkbox.
TEST(MenuModelTest, SignedInWithTheSettingsInTheMenu) {
    ServiceStatus status = signed_in_sending(1536);
    status.addon = AddonStatus{AddonState{AddonState::Kind::NotInstalled, ""}, std::nullopt};
    TrayInputs inputs = inputs_in_menu();
    inputs.login = {true, true, std::string("can't read starting at login: no")};
    const MenuModel model = build_menu_model(status, inputs);
    EXPECT_EQ(outline(model.entries), (Lines{
                                          "Signed in as Aldryr",
                                          "Up to date: WoWCombatLog-121426_150000.txt (1.5 KB)",
                                          "Tip: turn on \"Check the game's set-up\" below",
                                          "[x] Upload my combat log (toggle-upload)",
                                          "Open my live session (open-live-session)",
                                          "---",
                                          "Logs folder: /games/wow/_retail_/Logs",
                                          "Change folder… (change-folder)",
                                          "[ ] Tidy up old combat logs (toggle-archive)",
                                          "Install the Corvane logging addon… (install-addon)",
                                          "[ ] Check the game's set-up (toggle-setup-check)",
                                          "[x] Start Corvane at login (start-at-login)",
                                          "Problem: can't read starting at login: no",
                                          "---",
                                          "Help >",
                                          "  Show log file (show-log-file)",
                                          "  Save log file for support… (save-logs)",
                                          "  Corvane 0.10.0",
                                          "Sign out (sign-out)",
                                          "Quit Corvane (quit)",
                                      }));
    EXPECT_EQ(model.tooltip, "Corvane: Up to date: WoWCombatLog-121426_150000.txt (1.5 KB)");
    EXPECT_EQ(model.icon, TrayIconKind::Normal);
}

// Only CanOpen without a browser leaves the settings and sign-out entries out of the menu; every
// other case keeps both.
TEST(MenuModelTest, SettingsWindowTakesTheSettingsAndSignOut) {
    TrayInputs inputs = inputs_in_menu();
    struct Case {
        SettingsAvailability settings;
        bool sign_out;
        std::string last_settings_entry;
        bool in_browser = false;
        bool open = false;
    };
#ifdef _WIN32
    const std::string needs = "Settings needs Microsoft Edge WebView2 (get it…) (get-webview2)";
#else
    const std::string needs = "Settings needs WebKitGTK 4.1 (get it…) (get-webview2)";
#endif
    // Each case gives the entry expected two lines above Help, the line just before the separator.
    const Case cases[] = {
        {SettingsAvailability::CanOpen, false, "Settings… (settings)"},
        {SettingsAvailability::NeedsWebView, true, needs},
        {SettingsAvailability::CantOpen, true, "The Settings window can't open (see the log file)"},
        {SettingsAvailability::NoWindow, true, "[ ] Tidy up old combat logs (toggle-archive)"},
        // In the player's browser the menu keeps the settings too, and says where the page is.
        {SettingsAvailability::CanOpen, true, "Settings… (in your browser) (settings)", true},
        {SettingsAvailability::CanOpen, true, "Settings are open in your browser (settings)", true, true},
    };
    ServiceStatus status = signed_in_sending(10);
    status.logs_folder.found_by.reset();  // chosen by the player
    for (const auto& c : cases) {
        inputs.settings = c.settings;
        inputs.settings_in_browser = c.in_browser;
        inputs.settings_open = c.open;
        const Lines lines = outline(build_menu_model(status, inputs).entries);
        const auto separator = std::find(lines.begin(), lines.end(), "---");
        const auto help = std::find(lines.begin(), lines.end(), "Help >");
        ASSERT_NE(help, lines.end());
        EXPECT_EQ(*(help - 2), c.last_settings_entry) << int(c.settings);
        // The tidy-up toggle stands for the settings block, which appears exactly when sign-out
        // does.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "[ ] Tidy up old combat logs (toggle-archive)"),
                  c.sign_out ? 1 : 0)
            << "the menu keeps the settings wherever the window doesn't";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Sign out (sign-out)"), c.sign_out ? 1 : 0);
        EXPECT_EQ(lines.back(), "Quit Corvane (quit)");
        // When present, sign-out sits directly above Quit.
        if (c.sign_out) {
            EXPECT_EQ(*(lines.end() - 2), "Sign out (sign-out)");
        }
        EXPECT_NE(separator, lines.end());
    }
}

// Each case gives the expected state line (entry 1, also the tooltip after "Corvane: "), the icon,
// and whether entry 2 is a problem label.
TEST(MenuModelTest, StateTextAndPictureFollowTheStatus) {
    using S = LogsFolderStatus::State;
    struct Case {
        const char* name;
        S folder;
        LiveUploadStatus upload;
        std::optional<Problem> problem;
        bool recent;
        const char* state;
        TrayIconKind icon;
        bool problem_label;
    };
    const auto sending = live_upload_status::Sending{"WoWCombatLog.txt", 2048};
    // Off always reads Paused, whatever the folder. recent_activity chooses between "Sending" and
    // "Up to date", and 2048 bytes show as 2.0 KB. ServerUnreachable replaces the state text,
    // while SiteNotTold and Other add a label and the Attention icon.
    const Case cases[] = {
        {"paused", S::FoundWithLog, live_upload_status::Off{}, {}, false, "Paused", TrayIconKind::Paused, false},
        {"paused, no folder", S::NotFound, live_upload_status::Off{}, {}, false, "Paused", TrayIconKind::Paused, false},
        {"no folder", S::NotFound, live_upload_status::WaitingForLog{}, {}, false,
         "World of Warcraft not found. Choose its folder", TrayIconKind::Attention, false},
        {"no log yet", S::FoundNoLogYet, live_upload_status::WaitingForLog{}, {}, false,
         "Turn on Advanced Combat Logging, then type /combatlog", TrayIconKind::Attention, false},
        {"no log yet but sending lately", S::FoundNoLogYet, sending, {}, true, "Sending WoWCombatLog.txt (2.0 KB)",
         TrayIconKind::Active, false},
        {"retrying", S::FoundWithLog, live_upload_status::Retrying{"x"}, {}, false, "Can't reach Corvane. Retrying",
         TrayIconKind::Attention, false},
        {"unreachable", S::FoundWithLog, sending, Problem{Problem::Kind::ServerUnreachable, "x"}, true,
         "Can't reach Corvane. Retrying", TrayIconKind::Attention, false},
        {"waiting", S::FoundWithLog, live_upload_status::WaitingForLog{}, {}, false, "Waiting for a combat log",
         TrayIconKind::Normal, false},
        {"sending lately", S::FoundWithLog, sending, {}, true, "Sending WoWCombatLog.txt (2.0 KB)", TrayIconKind::Active,
         false},
        {"up to date", S::FoundWithLog, sending, {}, false, "Up to date: WoWCombatLog.txt (2.0 KB)",
         TrayIconKind::Normal, false},
        {"site not told", S::FoundWithLog, sending, Problem{Problem::Kind::SiteNotTold, ""}, true,
         "Sending WoWCombatLog.txt (2.0 KB)", TrayIconKind::Attention, true},
        {"other problem", S::FoundWithLog, sending, Problem{Problem::Kind::Other, "disk full"}, false,
         "Up to date: WoWCombatLog.txt (2.0 KB)", TrayIconKind::Attention, true},
    };
    for (const auto& c : cases) {
        ServiceStatus status;
        status.sign_in = sign_in_status::SignedInAs{"Aldryr", true};
        status.logs_folder.state = c.folder;
        // A path is set only for folders that count as found.
        if (c.folder != S::NotFound) status.logs_folder.path = "/games/Logs";
        status.live_upload = c.upload;
        status.problem = c.problem;
        TrayInputs inputs = inputs_in_menu();
        inputs.recent_activity = c.recent;
        const MenuModel model = build_menu_model(status, inputs);
        EXPECT_EQ(model.entries.at(1).text, c.state) << c.name;
        EXPECT_EQ(model.tooltip, std::string("Corvane: ") + c.state) << c.name;
        EXPECT_EQ(model.icon, c.icon) << c.name;
        // Without a problem, entry 2 must be some kind other than Label.
        const bool has_problem_label = model.entries.at(2).kind == MenuEntry::Kind::Label;
        EXPECT_EQ(has_problem_label, c.problem_label) << c.name;
        if (c.problem_label) {
            EXPECT_EQ(model.entries.at(2).text, problem_text(*c.problem)) << c.name;
        }
    }
}

// While signing in, the menu holds only the code, the approval link, cancel and Quit.
TEST(MenuModelTest, SigningInCheckingAndSignedOut) {
    const TrayInputs inputs = inputs_in_menu();
    ServiceStatus signing_in;
    signing_in.sign_in = sign_in_status::SigningIn{"WDJB-MJHT", "http://127.0.0.1/device?code=WDJB-MJHT"};
    const MenuModel approving = build_menu_model(signing_in, inputs);
    EXPECT_EQ(outline(approving.entries), (Lines{"Approve in your browser. Code: WDJB-MJHT",
                                                 "Open the approval page again (open-approval)",
                                                 "Cancel sign-in (cancel-sign-in)", "Quit Corvane (quit)"}));
    EXPECT_EQ(approving.tooltip, "Corvane: approve the sign-in in your browser");
    EXPECT_EQ(approving.icon, TrayIconKind::Normal);

    // A default logs_folder reads as "not found" while the sign-in is being checked, and the menu
    // offers look-again.
    ServiceStatus checking;
    checking.sign_in = sign_in_status::Checking{};
    const MenuModel checked = build_menu_model(checking, inputs);
    EXPECT_EQ(outline(checked.entries),
              (Lines{"Checking your sign-in…", "---", "Logs folder: not found", "Change folder… (change-folder)",
                     "Look again (look-again)", "---", "Help >", "  Show log file (show-log-file)",
                     "  Save log file for support… (save-logs)", "  Corvane 0.10.0", "Quit Corvane (quit)"}));
    EXPECT_EQ(checked.tooltip, "Corvane: checking your sign-in");

    // A sign-out reason becomes the first line and the tooltip. The SiteNotTold problem adds its
    // label under Sign in and sets the Attention icon.
    ServiceStatus signed_out;
    signed_out.sign_in = sign_in_status::SignedOut{SignOutReason{SignOutReason::Kind::Expired, ""}};
    signed_out.problem = Problem{Problem::Kind::SiteNotTold, ""};
    const MenuModel out = build_menu_model(signed_out, inputs);
    const Lines lines = outline(out.entries);
    const std::string expired = SignOutReason{SignOutReason::Kind::Expired, ""}.text();
    EXPECT_EQ(lines.at(0), expired);
    EXPECT_EQ(lines.at(1), "Sign in… (sign-in)");
    EXPECT_EQ(lines.at(2), "Signed out here, but the site wasn't told. End it on the site");
    EXPECT_EQ(out.icon, TrayIconKind::Attention);
    EXPECT_EQ(out.tooltip, "Corvane: " + expired);

    // A SignedOut with no reason falls back to "Not signed in".
    signed_out.sign_in = sign_in_status::SignedOut{};
    signed_out.problem.reset();
    const MenuModel plain = build_menu_model(signed_out, inputs);
    EXPECT_EQ(plain.entries.at(0).text, "Not signed in");
    EXPECT_EQ(plain.tooltip, "Corvane: not signed in");
}

// can_update alone adds no update section, so only the two usual separators appear; the check
// entry is still listed.
TEST(MenuModelTest, UpdateSectionOnlyWithSomethingToShow) {
    ServiceStatus status;
    status.sign_in = sign_in_status::Checking{};
    TrayInputs inputs = inputs_in_menu();
    inputs.update.can_update = true;
    const Lines idle = outline(build_menu_model(status, inputs).entries);
    EXPECT_EQ(std::count(idle.begin(), idle.end(), "---"), 2);  // below the label and before Help only
    EXPECT_NE(std::find(idle.begin(), idle.end(), "Check for updates (check-for-updates)"), idle.end());

    // A ready update with automatic install gets its own section after a separator: a status line
    // using waits_for, then the install action. The check entry then renders with an "(off)"
    // prefix.
    inputs.update.stage = UpdateView::Stage::Ready;
    inputs.update.version = "0.11.0";
    inputs.update.install_automatically = true;
    inputs.update.waits_for = "after this key";
    const Lines ready = outline(build_menu_model(status, inputs).entries);
    const auto at = std::find(ready.begin(), ready.end(), "Corvane 0.11.0 is ready: it installs after this key");
    ASSERT_NE(at, ready.end());
    EXPECT_EQ(*(at - 1), "---");
    EXPECT_EQ(*(at + 1), "Install Corvane 0.11.0 now (install-update)");
    EXPECT_NE(std::find(ready.begin(), ready.end(), "(off) Check for updates (check-for-updates)"), ready.end());
}

// Each call records the new byte count in activity at the clock's time and feeds its answer to
// recent_activity.
TEST(MenuModelTest, ByteCountAloneKeepsTheShapeAndActivityComesAndGoes) {
    ManualClock clock;
    UploadActivity activity;
    TrayInputs inputs = inputs_in_menu();
    auto model_at = [&](std::uint64_t bytes) {
        const ServiceStatus status = signed_in_sending(bytes);
        activity.note(status, clock.now());
        inputs.recent_activity = activity.recent(clock.now());
        return build_menu_model(status, inputs);
    };
    // The first count alone isn't counted as activity: Normal icon, and under 1 KB it shows in
    // bytes.
    const MenuModel first = model_at(1000);
    EXPECT_EQ(first.icon, TrayIconKind::Normal);
    EXPECT_EQ(first.entries.at(1).text, "Up to date: WoWCombatLog-121426_150000.txt (1000 B)");

    // Growth from 1000 to 4096 bytes one second later makes the state "Sending" and the icon
    // Active.
    clock.advance(std::chrono::seconds(1));
    const MenuModel moved = model_at(4096);
    EXPECT_EQ(moved.icon, TrayIconKind::Active);
    EXPECT_EQ(moved.entries.at(1).text, "Sending WoWCombatLog-121426_150000.txt (4.0 KB)");
    // Only texts and the icon changed, so the shape holds while the models still differ.
    EXPECT_TRUE(same_shape(first.entries, moved.entries));
    EXPECT_NE(first, moved);
    EXPECT_EQ(activity.ends_at(clock.now()), clock.now() + recent_activity_window);

    // Repeating 4096 doesn't renew activity. Counted from the growth, 29 s later the icon is still
    // Active and 30 s later it is back to Normal, with no end time left.
    clock.advance(std::chrono::seconds(29));
    EXPECT_EQ(model_at(4096).icon, TrayIconKind::Active);
    clock.advance(std::chrono::seconds(1));
    const MenuModel quiet = model_at(4096);
    EXPECT_EQ(quiet.icon, TrayIconKind::Normal);
    EXPECT_EQ(quiet.entries.at(1).text, "Up to date: WoWCombatLog-121426_150000.txt (4.0 KB)");
    EXPECT_EQ(activity.ends_at(clock.now()), std::nullopt);
}

// A tick changes only a checked state and keeps the shape; an extra label breaks it.
TEST(MenuModelTest, ShapeChangesWithEntriesNotTexts) {
    const TrayInputs inputs = inputs_in_menu();
    ServiceStatus status = signed_in_sending(1);
    const MenuModel base = build_menu_model(status, inputs);
    status.archiving_on = true;  // a tick
    EXPECT_TRUE(same_shape(base.entries, build_menu_model(status, inputs).entries));
    status.problem = Problem{Problem::Kind::Other, "x"};  // a label more
    EXPECT_FALSE(same_shape(base.entries, build_menu_model(status, inputs).entries));
    std::vector<MenuEntry> other_action = base.entries;
    // Changing one entry's action alone breaks the shape.
    other_action.at(2).action = MenuAction::ToggleSetupCheck;
    EXPECT_FALSE(same_shape(base.entries, other_action));
    std::vector<MenuEntry> other_help = base.entries;
    // Removing the last child of the Help submenu breaks the shape, so same_shape looks inside
    // submenus.
    for (auto& entry : other_help) {
        if (entry.kind == MenuEntry::Kind::Submenu) entry.entries.pop_back();
    }
    EXPECT_FALSE(same_shape(base.entries, other_help));
}

// starting_model holds only the status line and Quit. service_gone_model keeps the Help submenu
// and Quit, with the Attention icon.
TEST(MenuModelTest, StartingAndServiceGone) {
    EXPECT_EQ(outline(starting_model().entries), (Lines{"Starting…", "Quit Corvane (quit)"}));
    EXPECT_EQ(starting_model().tooltip, "Corvane");
    const MenuModel gone = service_gone_model(inputs_in_menu());
    EXPECT_EQ(outline(gone.entries),
              (Lines{"Something went wrong. Quit and reopen Corvane", "---", "Help >", "  Show log file (show-log-file)",
                     "  Save log file for support… (save-logs)", "  Corvane 0.10.0", "Quit Corvane (quit)"}));
    EXPECT_EQ(gone.tooltip, "Corvane: Something went wrong. Quit and reopen Corvane");
    EXPECT_EQ(gone.icon, TrayIconKind::Attention);
}

// Overlong name, log name and problem text must each fit menu_text_limit, and the tooltip must fit
// tooltip_limit.
TEST(MenuModelTest, LongTextsAreCut) {
    ServiceStatus status = signed_in_sending(1);
    status.sign_in = sign_in_status::SignedInAs{std::string(80, 'N'), true};
    status.live_upload = live_upload_status::Sending{std::string(100, 'L') + ".txt", 1};
    status.problem = Problem{Problem::Kind::Other, std::string(100, 'p')};
    const MenuModel model = build_menu_model(status, inputs_in_menu());
    for (const auto& entry : model.entries) EXPECT_LE(code_points(entry.text), menu_text_limit) << entry.text;
    EXPECT_LE(code_points(model.tooltip), tooltip_limit);

    // A 200-character refusal is cut to exactly each limit and ends with "…" after kept text.
    ServiceStatus refused;
    refused.sign_in = sign_in_status::SignedOut{SignOutReason::with_message(std::string(200, 'r'))};
    const MenuModel out = build_menu_model(refused, inputs_in_menu());
    EXPECT_EQ(code_points(out.tooltip), tooltip_limit);
    EXPECT_TRUE(out.tooltip.ends_with("r…"));
    EXPECT_EQ(code_points(out.entries.at(0).text), menu_text_limit);
}

}  // namespace
}  // namespace corvane
