/*
 * Tests that build_view and its helpers turn service status, window state, login-entry and update
 * facts into a View, and that view_json serialises that View. Each test builds inputs with the
 * window fixture's helpers, such as signed_in_status, up_to_date, view_of, texts_of and
 * buttons_of. It then checks the notice, intro, the order of section ids, and each section's
 * lines, blocks and buttons. Most tests vary one input from a signed-in baseline across a table of
 * cases, so each case isolates one branch of the builder. The last two tests pin the JSON form the
 * window renders, including where optional fields become null and where they are dropped.
 */
#include "agent/window/view_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/window/window_actions.h"
#include "tests/support/this_system.h"
#include "tests/window/window_fixture.h"

namespace corvane {
namespace {

using namespace corvane::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects section ids in display order, so one ElementsAre can check both which sections exist
// and their order.
std::vector<std::string> section_ids(const View& view) {
    std::vector<std::string> ids;
    for (const auto& section : view.sections) ids.push_back(section.id);
    return ids;
}

// Throws instead of returning null, so a missing section fails the test with its id named rather
// than crashing on a null dereference.
const Section& section_of(const View& view, const char* id) {
    const Section* section = view.section(id);
    if (!section) throw std::runtime_error(std::string("no section ") + id);
    return *section;
}

// Covers three stages: a null status (not yet reported), a status with the stopped flag set, and a
// running service. Only the running service gets sections.
TEST(ViewBuilder, TheWholeViewBeforeAndAfterTheServiceReports) {
    const WindowState window;
    // A null status pointer makes the view show the muted starting notice and no sections. The
    // title, footer and Done button are still filled in.
    const View starting = build_view(ViewInputs{nullptr, false, &window, {}, up_to_date(), "0.10.0", now});
    EXPECT_EQ(starting.title, "Corvane settings");
    ASSERT_TRUE(starting.notice);
    EXPECT_EQ(*starting.notice, (Line{"Starting…", Tone::Muted}));
    EXPECT_THAT(starting.sections, IsEmpty());
    EXPECT_EQ(starting.footer, "Corvane 0.10.0");
    // In Button the two booleans are primary and enabled, matching the order the JSON test shows
    // for the Done button.
    EXPECT_EQ(starting.done, (Button{"Done", message::Close{}, true, true}));

    const ServiceStatus status = signed_in_status();
    // The stopped flag wins over a perfectly healthy signed-in status: the notice turns Bad and
    // every section is dropped.
    const View stopped = build_view(ViewInputs{&status, true, &window, {}, up_to_date(), "0.10.0", now});
    EXPECT_EQ(*stopped.notice, (Line{"Something went wrong. Quit and reopen Corvane", Tone::Bad}));
    EXPECT_THAT(stopped.sections, IsEmpty());

    // A running, healthy service gets no notice and no intro paragraphs. All eight sections appear
    // in this fixed order.
    const View running = view_of(status);
    EXPECT_FALSE(running.notice);
    EXPECT_THAT(running.intro, IsEmpty());
    EXPECT_THAT(section_ids(running),
                ElementsAre("account", "folder", "addon", "setup", "upload", "archive", "login", "updates"));
    // Passing nullopt for the update facts removes only the trailing updates section, leaving
    // seven.
    EXPECT_THAT(section_ids(view_of(status, {}, {}, std::nullopt)),
                ElementsAre("account", "folder", "addon", "setup", "upload", "archive", "login"));
}

// With icon_shown false, every service state gets a trailing "running" section that carries Quit.
// Without it, the window would be the only way to quit.
TEST(ViewBuilder, WithNoIconOnScreenTheWindowSaysHowToComeBackAndOffersQuit) {
    const ServiceStatus status = signed_in_status();
    WindowState welcome;
    welcome.welcome = true;
    const Section running{"running",
                          "Corvane keeps running",
                          {Line{"Corvane goes on uploading when you close this window. This desktop shows no tray icon "
                                "for it, so start Corvane again to open this window.",
                                Tone::Muted}},
                          {},
                          {Button{"Quit Corvane", message::Quit{}}}};
    const Line no_icon{"No tray icon shows Corvane on this desktop: its settings, and Quit, are in this window.",
                       Tone::Muted};
    // One row per service state: the status pointer and stopped flag mirror ViewInputs, and notice
    // is the notice the view is expected to show.
    struct Case {
        const ServiceStatus* status;
        bool stopped;
        const WindowState* window;
        std::optional<Line> notice;
    };
    const WindowState plain;
    // The no-icon line is the notice only while running normally. The starting and stopped notices
    // take its place, yet the running section still comes last.
    const Case cases[] = {
        {&status, false, &plain, no_icon},
        {&status, false, &welcome, no_icon},
        // Quit is there whatever state the service is in.
        {nullptr, false, &plain, Line{"Starting…", Tone::Muted}},
        {&status, true, &plain, Line{"Something went wrong. Quit and reopen Corvane", Tone::Bad}},
    };
    for (const auto& c : cases) {
        ViewInputs inputs{c.status, c.stopped, c.window, {}, up_to_date(), "0.10.0", now};
        // icon_shown is set after the braced initializer, so each case differs from the earlier
        // tests only in this flag.
        inputs.icon_shown = false;
        const View view = build_view(inputs);
        EXPECT_EQ(view.notice, c.notice);
        ASSERT_FALSE(view.sections.empty());
        EXPECT_EQ(view.sections.back(), running);
        // Quit must be reachable from the shown view in every case, including before the service
        // reports.
        EXPECT_TRUE(on_show(view, message::Quit{}));
    }
    ViewInputs inputs{&status, false, &welcome, {}, up_to_date(), "0.10.0", now};
    inputs.icon_shown = false;
    // The second welcome paragraph tells the player where settings live. It differs only by
    // icon_shown: start the app again when there is no icon, the menu's Settings… entry when there
    // is one.
    EXPECT_EQ(build_view(inputs).intro.at(1),
              "Sign in, check the game's folder, and you're set. Everything here stays in this window: start "
              "Corvane again to open it.");
    inputs.icon_shown = true;
    EXPECT_EQ(build_view(inputs).intro.at(1),
              "Sign in, check the game's folder, and you're set. Everything here stays in Settings… in Corvane's "
              "menu.");
    // With the icon shown, the running section is absent altogether, not just emptied.
    EXPECT_EQ(build_view(inputs).section("running"), nullptr);
}

// Each Problem kind maps to a Warn notice. ServerUnreachable and SiteNotTold use fixed text that
// hides their detail, while Other passes its detail through after "Problem: ".
TEST(ViewBuilder, TheServicesProblemIsTheNotice) {
    const std::vector<std::pair<Problem, std::string>> cases{
        {{Problem::Kind::ServerUnreachable, "timed out"}, "Can't reach Corvane. Retrying"},
        {{Problem::Kind::SiteNotTold, ""}, "Signed out here, but the site wasn't told. End it on the site"},
        {{Problem::Kind::Other, "couldn't save settings.json"}, "Problem: couldn't save settings.json"},
    };
    for (const auto& [problem, text] : cases) {
        ServiceStatus status = signed_in_status();
        status.problem = problem;
        const View view = view_of(status);
        ASSERT_TRUE(view.notice);
        EXPECT_EQ(*view.notice, (Line{text, Tone::Warn}));
    }
}

// Welcome mode changes the title, appends one progress line per setup step after the two intro
// paragraphs, and numbers the first four section titles.
TEST(ViewBuilder, TheWelcomeNumbersTheFirstFourSections) {
    WindowState window;
    window.welcome = true;
    const View view = view_of(signed_in_status(), window);
    EXPECT_EQ(view.title, "Welcome to Corvane");
    // After the two paragraphs, where the player stands on each step, before the cards.
    EXPECT_THAT(view.intro,
                ElementsAre(::testing::StartsWith("Corvane uploads your World of Warcraft combat log"),
                            "Sign in, check the game's folder, and you're set. Everything here stays in Settings… in "
                            "Corvane's menu.",
                            "1. Sign in: done, as Ayla.", "2. Your World of Warcraft folder: found.",
                            "3. The logging addon: not installed (recommended).",
                            "4. Check the game's set-up: off (recommended)."));
    // A new player who is signed out with no folder found gets steps 3 and 4 merged into one line,
    // because the addon and set-up checks need the folder first.
    ServiceStatus new_player = signed_in_status();
    new_player.sign_in = sign_in_status::SignedOut{};
    new_player.logs_folder = {LogsFolderStatus::State::NotFound, std::nullopt, std::nullopt};
    const auto first_screen = view_of(new_player, window).intro;
    // begin() + 2 skips the two fixed paragraphs, leaving only the step lines.
    EXPECT_THAT(std::vector<std::string>(first_screen.begin() + 2, first_screen.end()),
                ElementsAre("1. Sign in: not yet.", "2. Your World of Warcraft folder: not found yet: choose it below.",
                            "3. The logging addon and 4. the set-up check: once the folder is found."));
    std::vector<std::string> titles;
    for (const auto& section : view.sections) titles.push_back(section.title);
    EXPECT_THAT(titles, ElementsAre("1. Sign in", "2. Your World of Warcraft folder",
                                    "3. The logging addon (recommended)", "4. Check the game's set-up (recommended)",
                                    "Upload older logs", "Tidy up old combat logs", "Start Corvane at login",
                                    "Updates"));
    // The folder section's first line is worded for welcome mode; the plain view below says "Found
    // automatically:" instead.
    EXPECT_EQ(section_of(view, "folder").lines[0].text, "Corvane found your World of Warcraft logs folder:");
    EXPECT_EQ(section_of(view_of(signed_in_status()), "folder").lines[0].text, "Found automatically:");
}

// Each sign-in state yields its own account lines and button labels, while the title stays
// "Account".
TEST(ViewBuilder, AccountSectionForEachSignInState) {
    struct Case {
        SignInStatus sign_in;
        std::optional<std::string> live_url;
        std::vector<Line> lines;
        std::vector<std::string> buttons;
    };
    // The explanation shared by both signed-out cases, always shown Muted under the state line.
    const std::string why = "Signing in links this computer to your Corvane account, so your keys go to your live "
                            "session. The approval page opens in your browser.";
    // Checking has no buttons. An expired sign-out shows its reason's own text in Warn. While
    // signing in, the code line is mono (the third Line field). The SignedInAs flag and the live
    // URL together decide whether the live-session button is labelled as off.
    const std::vector<Case> cases{
        {sign_in_status::Checking{}, std::nullopt, {{"Checking your sign-in…", Tone::Muted}}, {}},
        {sign_in_status::SignedOut{}, std::nullopt, {{"Not signed in."}, {why, Tone::Muted}}, {"Sign in…"}},
        {sign_in_status::SignedOut{SignOutReason{SignOutReason::Kind::Expired, ""}},
         std::nullopt,
         {{SignOutReason{SignOutReason::Kind::Expired, ""}.text(), Tone::Warn}, {why, Tone::Muted}},
         {"Sign in…"}},
        {sign_in_status::SigningIn{"WDJB-MJHT", "https://corvane.example/device?code=WDJB-MJHT"},
         std::nullopt,
         {{"Approve the sign-in in your browser. The page shows this code:"}, {"WDJB-MJHT", Tone::Plain, true}},
         {"Open the approval page again", "Cancel sign-in"}},
        {sign_in_status::SignedInAs{"Ayla", true}, "https://corvane.example/live/abc",
         {{"Signed in as Ayla", Tone::Good}}, {"Open my live session", "Sign out"}},
        {sign_in_status::SignedInAs{"Ayla", false}, std::nullopt,
         {{"Signed in as Ayla", Tone::Good}}, {"Open my live session (off)", "Sign out"}},
    };
    for (const auto& c : cases) {
        ServiceStatus status = signed_in_status();
        status.sign_in = c.sign_in;
        status.dashboard_url = c.live_url;
        const Section account = section_of(view_of(status), "account");
        EXPECT_EQ(account.title, "Account");
        EXPECT_EQ(account.lines, c.lines);
        EXPECT_EQ(buttons_of(account), c.buttons);
    }
}

// Covers which sections drop out when no folder is known, then the wording once a folder exists
// without a log.
TEST(ViewBuilder, FolderSectionAndWhereItsLinesHide) {
    ServiceStatus status = signed_in_status();
    status.logs_folder = {LogsFolderStatus::State::NotFound, std::nullopt, std::nullopt};
    status.addon.reset();  // the service reports no addon state without a game folder
    status.character_data.reset();
    View view = view_of(status);
    // Without a logs folder, the addon, setup and archive sections are all omitted. Upload, login
    // and updates remain.
    EXPECT_THAT(section_ids(view), ElementsAre("account", "folder", "upload", "login", "updates"))
        << "no addon, set-up or archive section without a logs folder";
    EXPECT_THAT(buttons_of(section_of(view, "folder")), ElementsAre("Choose folder…", "Look again"));

    status = signed_in_status();
    // FoundNoLogYet with a chosen path: the lines show the path, a hint for turning on logging,
    // and advice on which folder to pick.
    status.logs_folder = {LogsFolderStatus::State::FoundNoLogYet, logs_folder, std::nullopt};
    const Section folder = section_of(view_of(status), "folder");
    EXPECT_THAT(texts_of(folder),
                ElementsAre("The folder you chose:", logs_folder.string(),
                            "No combat log in it yet: in the game, turn on Advanced Combat Logging (Options > System > "
                            "Network), then type /combatlog in chat before your key.",
                            "Not the right one? Choose the World of Warcraft folder, its _retail_, or its Logs."));
    // The folder path itself is the mono line, the second of the four.
    EXPECT_TRUE(folder.lines[1].mono);
    EXPECT_THAT(buttons_of(folder), ElementsAre("Change folder…", "Find it automatically"));
}

// The pending folder's error line shows only when the pending path matches the folder in use.
// Trailing and doubled separators still match, a case difference does not, and two absent paths
// count as matching.
TEST(ViewBuilder, TheLastFolderChoiceShowsOnlyBesideTheFolderItBelongsTo) {
    const Line bad{"That folder can't be used: it doesn't exist", Tone::Bad};
    struct Case {
        std::optional<std::filesystem::path> pending;
        std::optional<std::filesystem::path> in_use;
        bool shown;
    };
    const std::vector<Case> cases{
        {logs_folder, logs_folder, true},
        {logs_folder.string() + "/", logs_folder, true},
        {"/home/ayla/Games/wow/drive_c/World of Warcraft//_retail_/Logs", logs_folder, true},
        {"/home/ayla/Games/wow/drive_c/world of warcraft/_retail_/Logs", logs_folder, false},
        {"/elsewhere/Logs", logs_folder, false},
        {std::nullopt, std::nullopt, true},
        {std::nullopt, logs_folder, false},
        {logs_folder, std::nullopt, false},
    };
    for (const auto& c : cases) {
        ServiceStatus status = signed_in_status();
        // With no folder in use, the folder state is set to NotFound, so in_use is absent on the
        // service side too.
        if (!c.in_use) status.logs_folder = {LogsFolderStatus::State::NotFound, std::nullopt, std::nullopt};
        WindowState window;
        // Every case carries the same Bad line; only the path it belongs to varies.
        window.pending_folder = PendingFolder{bad, c.pending};
        const Section folder = section_of(view_of(status, window), "folder");
        // Compares the section's last line. The streamed path names the failing case.
        EXPECT_EQ(folder.lines.back() == bad, c.shown) << (c.pending ? c.pending->string() : "none");
    }
}

// pending_folder_of turns a chosen-folder check into the line to show and the folder to keep. When
// the path is Usable it keeps the chosen path; when it is Missing it keeps the current folder
// passed as the second argument.
TEST(ViewBuilder, PendingFolderLinesAreFixedFromTheCheck) {
    const std::filesystem::path chosen = "/games/wow/_retail_/Logs";
    const std::string hint = "in the game, turn on Advanced Combat Logging (Options > System > Network), then type "
                             "/combatlog in chat before your key";
    struct Case {
        ChosenFolder check;
        std::optional<Line> line;
        std::optional<std::filesystem::path> folder;
    };
    const std::vector<Case> cases{
        {chosen_folder::Usable{chosen, chosen_folder::Usable::State::HasCombatLogs}, std::nullopt, chosen},
        {chosen_folder::Usable{chosen, chosen_folder::Usable::State::NotCreatedYet},
         Line{"Corvane will read /games/wow/_retail_/Logs. It doesn't exist yet: " + hint + ".", Tone::Warn}, chosen},
        {chosen_folder::Usable{chosen, chosen_folder::Usable::State::LogsWithoutLogsYet},
         Line{"Corvane will read /games/wow/_retail_/Logs. There's no combat log in it yet: " + hint + ".", Tone::Warn},
         chosen},
        {chosen_folder::Usable{"/games/stuff", chosen_folder::Usable::State::NoLogsAndNotLogs},
         Line{"Corvane will read /games/stuff, but it isn't named Logs and has no combat log in it: is it the right "
              "folder? The game writes its logs in World of Warcraft/_retail_/Logs.",
              Tone::Warn},
         "/games/stuff"},
        {chosen_folder::Missing{"/gone"},
         Line{"That folder can't be used: " + chosen_folder::Missing{"/gone"}.text(), Tone::Bad}, logs_folder},
    };
    for (const auto& c : cases) {
        const PendingFolder pending = pending_folder_of(c.check, logs_folder);
        EXPECT_EQ(pending.line, c.line);
        EXPECT_EQ(pending.folder, c.folder);
    }
    // When the path is Missing and there is no current folder, the kept folder is nullopt rather
    // than the missing path.
    EXPECT_EQ(pending_folder_of(chosen_folder::Missing{"/gone"}, std::nullopt).folder, std::nullopt);
}

// Each addon state and offer yields its own opening lines and buttons. Only the start of each line
// is checked, because later text names paths and sharing.
TEST(ViewBuilder, AddonSectionForEachAddonState) {
    struct Case {
        AddonState state;
        AddonOffer offer;
        std::optional<std::string> updated_to;
        std::vector<std::string> first_lines;
        std::vector<std::string> buttons;
    };
    const std::string yours = "You said no thanks, so Corvane doesn't recommend it. You can still install it here.";
    // An open offer shows Install and No thanks. Turned down and removed keep only Install.
    // Outdated names the installed version when it is known. Another addon with the same name gets
    // no buttons. A Current addon with updated_to adds a reload line.
    const std::vector<Case> cases{
        {{AddonState::Kind::NotInstalled, ""}, AddonOffer::Open, std::nullopt,
         {"Corvane's addon turns on the game's combat logging"}, {"Install", "No thanks"}},
        {{AddonState::Kind::NotInstalled, ""}, AddonOffer::TurnedDown, std::nullopt, {yours}, {"Install"}},
        {{AddonState::Kind::NotInstalled, ""}, AddonOffer::Removed, std::nullopt,
         {"You removed it, so Corvane won't put it back. You can install it again here."}, {"Install"}},
        {{AddonState::Kind::Outdated, "1.2.0"}, AddonOffer::Open, std::nullopt,
         {"Version 1.2.0 is installed (or one of its files was changed): update it."},
         {"Update", "Share my character data"}},
        {{AddonState::Kind::Outdated, ""}, AddonOffer::Open, std::nullopt,
         {"An older copy is installed (or one of its files was changed)."}, {"Update", "Share my character data"}},
        {{AddonState::Kind::OtherAddon, ""}, AddonOffer::Open, std::nullopt,
         {"Another addon named Corvane is in AddOns. Corvane leaves it alone."}, {}},
        {{AddonState::Kind::Current, ""}, AddonOffer::Open, "1.3.0",
         {"Installed.", "Updated to 1.3.0 automatically. Type /reload in game to load it."},
         {"Share my character data"}},
    };
    for (const auto& c : cases) {
        ServiceStatus status = signed_in_status();
        status.addon = AddonStatus{c.state, c.updated_to};
        status.addon_offer = c.offer;
        const Section addon = section_of(view_of(status), "addon");
        const auto texts = texts_of(addon);
        ASSERT_GE(texts.size(), c.first_lines.size());
        for (std::size_t i = 0; i < c.first_lines.size(); ++i) {
            // A prefix comparison: substr clips each actual line to the expected length.
            EXPECT_EQ(texts[i].substr(0, c.first_lines[i].size()), c.first_lines[i]) << texts[i];
        }
        EXPECT_EQ(buttons_of(addon), c.buttons);
    }
}

// The addon description has three lines: state, sharing, and where Install writes. Without a
// _retail_ parent folder the section disappears.
TEST(ViewBuilder, TheAddonDescriptionNamesTheAddonFolderTheButtonAndSharing) {
    ServiceStatus status = signed_in_status();
    status.character_data->sharing = false;
    const auto texts = texts_of(section_of(view_of(status), "addon"));
    ASSERT_EQ(texts.size(), 3u);
    // Only the first 64 characters are compared, enough to show the sharing-off wording was
    // chosen.
    EXPECT_EQ(texts[1].substr(0, 64), "You've turned sharing your character data off, so that record st");
    // The folders below the game's are joined with the system's separator.
    const std::string install = if_windows<std::string>(
        "Install puts it in /home/ayla/Games/wow/drive_c/World of Warcraft/_retail_\\Interface\\AddOns\\Corvane, a",
        "Install puts it in /home/ayla/Games/wow/drive_c/World of Warcraft/_retail_/Interface/AddOns/Corvane, a");
    EXPECT_EQ(texts[2].substr(0, install.size()), install);

    status.logs_folder.path = "/home/ayla/Logs";  // not in a _retail_ folder: no AddOns folder to name
    EXPECT_EQ(view_of(status).section("addon"), nullptr);
}

// While sharing is on, the addon section's last line reports upload progress. Lines[2] states
// sharing is on, and the only button turns it off.
TEST(ViewBuilder, CharacterDataLinesWhileSharing) {
    struct Case {
        bool signed_in;
        CharacterDataStatus data;
        Line line;
    };
    // Builds a status with sharing on (the fourth field), varying only the problem, the file count
    // and the last upload time.
    const auto sharing = [](std::optional<CharacterDataProblem> problem, std::size_t files,
                            std::optional<WallTime> last) {
        return CharacterDataStatus{std::move(problem), files, last, true};
    };
    // Being signed out takes precedence over everything else. A problem's kind picks its wording.
    // A last upload 300 seconds before now reads "5 minutes ago". Files without an upload time
    // read "Not uploaded yet", and zero files explains when the game writes the record.
    const std::vector<Case> cases{
        {false, sharing(std::nullopt, 1, std::nullopt), {"Sign in to upload it.", Tone::Muted}},
        {true, sharing(CharacterDataProblem{CharacterDataProblem::Kind::Retrying, "x"}, 1, now),
         {"Can't upload it right now. Retrying.", Tone::Warn}},
        {true, sharing(CharacterDataProblem{CharacterDataProblem::Kind::Refused, "too large"}, 1, now),
         {"Corvane refused it (too large). It's uploaded again when the game next saves it.", Tone::Warn}},
        {true, sharing(CharacterDataProblem{CharacterDataProblem::Kind::Other, "couldn't read the file"}, 1, now),
         {"Couldn't read the file", Tone::Warn}},
        {true, sharing(std::nullopt, 1, now - std::chrono::seconds(300)), {"Last uploaded 5 minutes ago.", Tone::Good}},
        {true, sharing(std::nullopt, 2, std::nullopt), {"Not uploaded yet.", Tone::Muted}},
        {true, sharing(std::nullopt, 0, std::nullopt),
         {"Nothing to upload yet: the game writes the record when you log out, type /reload, or exit.", Tone::Muted}},
    };
    for (const auto& c : cases) {
        ServiceStatus status = signed_in_status();
        if (!c.signed_in) status.sign_in = sign_in_status::SignedOut{};
        status.addon = AddonStatus{AddonState{AddonState::Kind::Current, ""}, std::nullopt};
        status.character_data = c.data;
        const Section addon = section_of(view_of(status), "addon");
        // The fixed index assumes the addon's state and description lines come first, so the
        // sharing line is third.
        EXPECT_EQ(addon.lines[2].text, "Sharing your character data: on.");
        EXPECT_EQ(addon.lines.back(), c.line);
        EXPECT_THAT(buttons_of(addon), ElementsAre("Stop sharing my character data"));
        // The button must send SetCharacterData with false, not just carry the right label.
        EXPECT_EQ(addon.buttons.back().message, Message(message::SetCharacterData{false}));
    }
}

// The setup check moves through three states: off, on and waiting for facts, and on with facts. It
// vanishes when there is no addon status.
TEST(ViewBuilder, SetupCheckSection) {
    ServiceStatus status = signed_in_status();
    Section setup = section_of(view_of(status), "setup");
    EXPECT_EQ(setup.lines[0], (Line{"Off.", Tone::Muted}));
    EXPECT_EQ(setup.buttons, (std::vector<Button>{{"Turn on", message::SetSetupCheck{true}}}));

    status.setup_check_on = true;
    setup = section_of(view_of(status), "setup");
    // When on but with no SetupFacts yet, "Checking…" sits between "On." and the fixed note.
    EXPECT_THAT(texts_of(setup), ElementsAre("On.", "Checking…",
                                             "Checked again every 30 seconds. Nothing it reads leaves this computer."));
    EXPECT_EQ(setup.buttons, (std::vector<Button>{{"Turn off", message::SetSetupCheck{false}}}));

    // The SetupFacts are built with nothing installed, which is enough to get real lines from
    // setup_lines to compare against.
    status.setup_check = SetupFacts{std::string("11.2.5.63704"), setup::AdvancedLogging::Off, setup::NotInstalled{},
                                    std::vector<setup::RecentCharacter>{}, {setup::NotInstalled{}, setup::NotInstalled{}}};
    setup = section_of(view_of(status), "setup");
    const auto lines = setup_lines(*status.setup_check);
    // The two extra lines are the leading "On." and the trailing note, so the facts' lines sit at
    // offsets 1 to size.
    ASSERT_EQ(setup.lines.size(), lines.size() + 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(setup.lines[i + 1].text, lines[i].text);
        // Warn maps to Warn, Good to Good, and every other severity to Muted.
        EXPECT_EQ(setup.lines[i + 1].tone, lines[i].severity == SetupLine::Severity::Warn   ? Tone::Warn
                                           : lines[i].severity == SetupLine::Severity::Good ? Tone::Good
                                                                                             : Tone::Muted);
    }

    // With the addon status gone, the setup section is omitted rather than shown as off.
    status.addon.reset();
    EXPECT_EQ(view_of(status).section("setup"), nullptr);
}

TEST(ViewBuilder, ArchiveAndLoginSections) {
    ServiceStatus status = signed_in_status();
    status.archiving_on = true;
    const Section archive = section_of(view_of(status), "archive");
    EXPECT_THAT(texts_of(archive),
                ElementsAre("On.", "Logs Corvane has uploaded whole are compressed into " + logs_folder.string() +
                                       if_windows("\\", "/") +
                                       "Corvane archive once the game hasn't written to them for 12 hours. Nothing "
                                       "is deleted."));
    EXPECT_EQ(archive.buttons, (std::vector<Button>{{"Turn off", message::SetArchiving{false}}}));
    status.archiving_on = false;
    EXPECT_EQ(section_of(view_of(status), "archive").buttons,
              (std::vector<Button>{{"Turn on", message::SetArchiving{true}}}));

    // The login section depends only on LoginEntryView: a first field of false gives the
    // development-run line with no buttons, the second field reads on or off, and the third is an
    // optional problem shown in Bad.
    struct Case {
        LoginEntryView state;
        std::vector<Line> lines;
        std::vector<Button> buttons;
    };
    const std::vector<Case> cases{
        {{false, false, std::nullopt},
         {{"A development run doesn't start at login (only an installed Corvane does).", Tone::Muted}},
         {}},
        {{true, true, std::nullopt},
         {{"On.", Tone::Good},
          {"Corvane starts when you log in to this computer, so your keys go up without you thinking of it."}},
         {{"Turn off", message::SetStartAtLogin{false}}}},
        {{true, false, "the autostart folder is read-only"},
         {{"Off.", Tone::Muted},
          {"Corvane doesn't start at login: open it before you play."},
          {"Problem: the autostart folder is read-only", Tone::Bad}},
         {{"Turn on", message::SetStartAtLogin{true}}}},
    };
    for (const auto& c : cases) {
        // view_of's third argument is the login entry state; the {} leaves the window state at its
        // default.
        const Section login = section_of(view_of(signed_in_status(), {}, c.state), "login");
        EXPECT_EQ(login.lines, c.lines);
        EXPECT_EQ(login.buttons, c.buttons);
    }
}

// Each update state decides the first line and the button labels. Every state but Off also adds
// two more lines, the last naming the update server's host.
TEST(ViewBuilder, UpdatesSectionForEachUpdateState) {
    // Both Ready cases share one update through a shared_ptr to a const VerifiedUpdate.
    const auto update = std::make_shared<const VerifiedUpdate>(VerifiedUpdate{"0.11.0", "setup", ""});
    struct Case {
        UpdateState state;
        bool automatic;
        std::optional<std::string> ready_line;
        Line status_line;
        std::vector<std::string> buttons;
    };
    // Check now is off while checking, downloading, ready or installing. Up to date 7300 seconds
    // ago reads "2 hours ago". Failed shows its second, friendly message, not the library's. Ready
    // shows the ready line, with a period added to the first but none after the question mark in
    // the second.
    const std::vector<Case> cases{
        {update_state::Off{development_run_reason}, true, std::nullopt,
         {"A development run doesn't update itself", Tone::Muted}, {}},
        {update_state::UpToDate{}, true, std::nullopt, {"Corvane 0.10.0."},
         {"Don't install updates automatically", "Check now"}},
        {update_state::UpToDate{now - std::chrono::seconds(7300)}, false, std::nullopt,
         {"Corvane 0.10.0 is up to date (checked 2 hours ago)."}, {"Install updates automatically", "Check now"}},
        {update_state::Checking{}, true, std::nullopt, {"Checking for an update…", Tone::Muted},
         {"Don't install updates automatically", "Check now (off)"}},
        {update_state::Downloading{"0.11.0"}, true, std::nullopt, {"Downloading Corvane 0.11.0…", Tone::Muted},
         {"Don't install updates automatically", "Check now (off)"}},
        // The library's words stay in the log.
        {update_state::Failed{"Failed to connect to 127.0.0.1 port 4749 after 0 ms: Couldn't connect to server",
                              "Corvane's update server couldn't be reached"},
         true, std::nullopt,
         {"Couldn't check for an update: Corvane's update server couldn't be reached. Corvane tries again later.",
          Tone::Warn},
         {"Don't install updates automatically", "Check now"}},
        {update_state::Ready{update}, false, "Corvane 0.11.0 is ready to install",
         {"Corvane 0.11.0 is ready to install.", Tone::Good},
         {"Install Corvane 0.11.0 now", "Install updates automatically", "Check now (off)"}},
        {update_state::Ready{update}, true, "Corvane 0.11.0 is ready: it installs once Settings is closed?",
         {"Corvane 0.11.0 is ready: it installs once Settings is closed?", Tone::Good},
         {"Install Corvane 0.11.0 now", "Don't install updates automatically", "Check now (off)"}},
        {update_state::Installing{"0.11.0"}, true, std::nullopt,
         {"Installing Corvane 0.11.0: it starts again by itself.", Tone::Muted},
         {"Don't install updates automatically", "Check now (off)"}},
    };
    for (const auto& c : cases) {
        // The server is given as host and port, but the info line names only the host.
        UpdateFacts facts{c.state, c.automatic, std::nullopt, c.ready_line, "updates.corvane.example:443"};
        const Section updates = section_of(view_of(signed_in_status(), {}, {}, facts), "updates");
        ASSERT_FALSE(updates.lines.empty());
        EXPECT_EQ(updates.lines[0], c.status_line);
        EXPECT_EQ(buttons_of(updates), c.buttons);
        if (std::holds_alternative<update_state::Off>(c.state)) {
            EXPECT_EQ(updates.lines.size(), 1u);
        } else {
            ASSERT_EQ(updates.lines.size(), 3u);
            EXPECT_EQ(updates.lines[2].text, "It asks updates.corvane.example for the latest version and sends "
                                             "nothing else, and installs only an update signed by Corvane.");
        }
    }
    UpdateFacts updated = up_to_date();
    // A set updated_to replaces the up-to-date wording with a Good "Updated to" line.
    updated.updated_to = "0.10.0";
    EXPECT_EQ(section_of(view_of(signed_in_status(), {}, {}, updated), "updates").lines[0],
              (Line{"Updated to Corvane 0.10.0.", Tone::Good}));
}

// Each request_scroll on the same section raises n by one. n going from 1 to 2 lets the window
// scroll again to a section it already scrolled to. With no request, the scrollTo key is left out.
TEST(ViewBuilder, ScrollToIsCarriedAndOmittedFromTheJsonWithoutARequest) {
    WindowState window;
    const std::string plain = view_json(view_of(signed_in_status(), window));
    EXPECT_EQ(plain.find("scrollTo"), std::string::npos);
    window.request_scroll("upload");
    const std::string first = view_json(view_of(signed_in_status(), window));
    EXPECT_NE(first.find(R"("scrollTo":{"section":"upload","n":1})"), std::string::npos);
    window.request_scroll("upload");
    EXPECT_NE(view_json(view_of(signed_in_status(), window)).find(R"("scrollTo":{"section":"upload","n":2})"),
              std::string::npos);
}

// Pins the exact JSON. Keys are camelCase and in a fixed order. Absent optionals such as notice, a
// checklist's empty text and a progress row's permille become null. The login section has no
// blocks, so its object omits the "blocks" key, while the upload section includes it.
TEST(ViewBuilder, JsonIsCompactCamelCaseInTheFixedOrder) {
    View view;
    view.title = "Corvane settings";
    // Section fields here are id, title, lines, blocks and buttons. The quoted text checks
    // escaping, and the mono flag is carried.
    view.sections.push_back(Section{"login", "Start Corvane at login", {{"Off \"now\"", Tone::Bad, true}}, {},
                                    {{"Turn on", message::SetStartAtLogin{true}}}});
    view.sections.push_back(Section{"upload", "Upload older logs", {},
                                    {block::Checklist{{{"a.txt", "", true, false, message::ToggleLog{"0123456789abcdef"}}},
                                                      std::nullopt},
                                     block::Progress{{{"b", "Waiting (1.0 MB)", std::nullopt, Tone::Muted},
                                                      {"c", "1 of 2", 500u, Tone::Plain}}},
                                     block::Choice{"Who", {{"Only me", true, true, message::SetVisibility{Visibility::Private}}}},
                                     block::Status{{{"x"}}}},
                                    {}});
    view.done = Button{"Done", message::Close{}, true, true};
    view.footer = "Corvane 0.10.0";
    // The login section's Turn on button shows primary as false because it was not set. Message
    // kinds and enum values come out in lower camelCase.
    EXPECT_EQ(
        view_json(view),
        R"j({"title":"Corvane settings","intro":[],"notice":null,"sections":[)j"
        R"j({"id":"login","title":"Start Corvane at login","lines":[{"text":"Off \"now\"","tone":"bad","mono":true}],)j"
        R"j("buttons":[{"label":"Turn on","message":{"kind":"setStartAtLogin","on":true},"primary":false,"enabled":true}]},)j"
        R"j({"id":"upload","title":"Upload older logs","lines":[],"blocks":[)j"
        R"j({"type":"checklist","items":[{"label":"a.txt","detail":"","checked":true,"enabled":false,)j"
        R"j("message":{"kind":"toggleLog","id":"0123456789abcdef"}}],"empty":null},)j"
        R"j({"type":"progress","rows":[{"label":"b","detail":"Waiting (1.0 MB)","permille":null,"tone":"muted"},)j"
        R"j({"label":"c","detail":"1 of 2","permille":500,"tone":"plain"}]},)j"
        R"j({"type":"choice","label":"Who","options":[{"label":"Only me","selected":true,"enabled":true,)j"
        R"j("message":{"kind":"setVisibility","visibility":"private"}}]},)j"
        R"j({"type":"status","lines":[{"text":"x","tone":"plain","mono":false}]}],"buttons":[]}],)j"
        R"j("done":{"label":"Done","message":{"kind":"close"},"primary":true,"enabled":true},"footer":"Corvane 0.10.0"})j");
}

}  // namespace
}  // namespace corvane
