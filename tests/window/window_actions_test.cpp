/*
 * Checks how the settings window turns a message into an action, using decide, on_show,
 * logs_chosen, request_scroll and older_log_id. Each test starts from the fixture's signed-in
 * status and derives a View from it and a WindowState. It sends a message through decide and
 * checks the action returned, any command sent, the log lines and the change in window state. A
 * message counts only when the view being judged shows an enabled control that carries exactly
 * that message; otherwise decide renders, logs that the message was ignored and leaves the window
 * untouched. Signing out and ticking older logs both keep their state in the WindowState between
 * calls.
 */
#include "agent/window/window_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/window/window_fixture.h"

namespace corvane {
namespace {

using namespace corvane::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lists three older logs: the first two can go and the third is marked UploadedLive, so its tick
// box is disabled. The fixture's season start falls between the first and second logs' dates,
// which is why only the second log starts ticked.
ServiceStatus with_logs() {
    ServiceStatus status = signed_in_status();
    status.older_logs.listing = {
        older_log("WoWCombatLog-081726_210000.txt", {2026, 8, 17}, 5'000'000),
        older_log("WoWCombatLog-081926_210000.txt", {2026, 8, 19}, 6'000'000),
        older_log("WoWCombatLog-082026_210000.txt", {2026, 8, 20}, 7'000'000, OlderLogStateKind::UploadedLive),
    };
    return status;
}

// Builds the view from the same status and window right before deciding, so the message is judged
// against what the window would show at that moment.
WindowDecision decide_now(const Message& message, WindowState& window, const ServiceStatus& status,
                          LoginEntryView login = {true, false, std::nullopt}) {
    return decide(message, view_of(status, window, login), window, &status);
}

// Returns the command inside a Send action, or null for any other action (render, close or a
// front-end action). The pointer points into the decision, so the decision must outlive it.
const ServiceCommand* sent(const WindowDecision& decision) {
    const auto* send = std::get_if<window_action::Send>(&decision.action);
    return send ? &send->command : nullptr;
}

TEST(WindowActions, OnlyMessagesOnShowAndEnabledAreActedOn) {
    const ServiceStatus status = with_logs();
    struct Case {
        Message message;
        bool acted_on;
    };
    // Each message is paired with whether the default view shows an enabled control sending it.
    // Payloads count, so SetArchiving{true} and SetArchiving{false} are separate cases.
    const std::vector<Case> cases{
        {message::SetArchiving{true}, true},
        {message::SetArchiving{false}, false},  // the archive section offers only "Turn on"
        {message::SignIn{}, false},             // signed in: no "Sign in…"
        {message::SignOut{}, true},
        {message::OpenLiveSession{}, true},
        {message::ToggleLog{older_log_id(status.older_logs.listing[0].path)}, true},
        {message::ToggleLog{older_log_id(status.older_logs.listing[2].path)}, false},  // its box is disabled
        {message::ToggleLog{"0000000000000000"}, false},
        {message::SetVisibility{Visibility::Public}, true},
        {message::UploadLogs{}, true},
        {message::CheckForUpdates{}, true},
        {message::InstallUpdate{}, false},
        {message::CarryOn{}, false},
        {message::SetStartAtLogin{true}, true},
        {message::SetStartAtLogin{false}, false},
        {message::Close{}, true},
        {message::Quit{}, false},  // the icon's menu has it
    };
    // Built with an empty window state, so no sign-out question or start-afresh choice is showing.
    const View view = view_of(status);
    for (const auto& c : cases) EXPECT_EQ(on_show(view, c.message), c.acted_on) << message_name(c.message);

    // Without a dashboard address, the live-session button is still shown but disabled.
    ServiceStatus no_live = status;
    no_live.dashboard_url.reset();
    EXPECT_FALSE(on_show(view_of(no_live), message::OpenLiveSession{})) << "a disabled button's message is refused";
}

TEST(WindowActions, AMessageNotOnShowChangesNothingAndIsLogged) {
    const ServiceStatus status = with_logs();
    WindowState window;
    const WindowState before = window;
    // Archiving is off in this status, so only "Turn on" is offered and false is not on show.
    const auto decision = decide_now(message::SetArchiving{false}, window, status);
    EXPECT_TRUE(std::holds_alternative<window_action::Render>(decision.action));
    EXPECT_THAT(decision.log_lines,
                ElementsAre("the settings window's SetArchiving { on: false } isn't on show: ignored"));
    // Compares the whole WindowState, so any side effect of an ignored message would fail here.
    EXPECT_EQ(window, before);
}

// Ready and Close are accepted with an empty View and a null status, so they never depend on what
// is shown. Close also logs nothing.
TEST(WindowActions, ReadyAndCloseWhateverTheViewShows) {
    WindowState window;
    const View empty;
    EXPECT_TRUE(std::holds_alternative<window_action::Render>(decide(message::Ready{}, empty, window, nullptr).action));
    EXPECT_TRUE(std::holds_alternative<window_action::Close>(decide(message::Close{}, empty, window, nullptr).action));
    EXPECT_THAT(decide(message::Close{}, empty, window, nullptr).log_lines, IsEmpty());
}

// Each case changes the default status so that the message's control is on show. Only agreeing to
// the addon, archiving or the setup check, or declining the addon, writes a log line.
TEST(WindowActions, EachMessageSendsItsCommandWithItsLogLine) {
    struct Case {
        std::function<void(ServiceStatus&)> setup;
        Message message;
        ServiceCommand command;
        std::vector<std::string> log_lines;
    };
    const auto signed_out = [](ServiceStatus& s) { s.sign_in = sign_in_status::SignedOut{}; };
    const auto signing_in = [](ServiceStatus& s) { s.sign_in = sign_in_status::SigningIn{"A-B", ""}; };
    // Dropping found_by makes the folder count as chosen by hand, which brings up the
    // FindAutomatically control.
    const auto chosen = [](ServiceStatus& s) { s.logs_folder.found_by.reset(); };
    // Switches on every setting whose "turn off" message the cases below send, and marks the addon
    // current.
    const auto all_on = [](ServiceStatus& s) {
        s.archiving_on = true;
        s.setup_check_on = true;
        s.addon = AddonStatus{AddonState{AddonState::Kind::Current, ""}, std::nullopt};
        s.character_data->sharing = true;
    };
    const auto nothing = [](ServiceStatus&) {};
    const auto running = [](ServiceStatus& s) {
        BackfillProgress run;
        run.status = backfill_status::Running{};
        s.older_logs.run = run;
    };
    // The CarryOn case expects UploadOlderLogs with carry_on set and no files. Its visibility is
    // never checked, because commands are compared only by kind.
    const auto offer = [](ServiceStatus& s) { s.older_logs.carry_on = CarryOnOffer{"public", 1, 1}; };
    const std::vector<Case> cases{
        {signed_out, message::SignIn{}, command::SignIn{}, {}},
        {signing_in, message::OpenApproval{}, command::OpenApproval{}, {}},
        {signing_in, message::CancelSignIn{}, command::CancelSignIn{}, {}},
        {chosen, message::FindAutomatically{}, command::FindAutomatically{}, {}},
        {nothing, message::InstallAddon{}, command::InstallAddon{},
         {"install (or update) the logging addon: agreed in the window"}},
        {nothing, message::DeclineAddon{}, command::DeclineAddon{}, {"no thanks to the logging addon, in the window"}},
        {nothing, message::SetArchiving{true}, command::SetArchiving{true},
         {"tidy up old combat logs: agreed in the window"}},
        {all_on, message::SetArchiving{false}, command::SetArchiving{false}, {}},
        {nothing, message::SetSetupCheck{true}, command::SetSetupCheck{true},
         {"check the game's set-up: agreed in the window"}},
        {all_on, message::SetSetupCheck{false}, command::SetSetupCheck{false}, {}},
        {all_on, message::SetCharacterData{false}, command::SetCharacterData{false}, {}},
        {running, message::CancelUpload{}, command::CancelOlderLogs{}, {}},
        {offer, message::CarryOn{}, command::UploadOlderLogs{{}, true, Visibility::Party}, {}},
    };
    for (const auto& c : cases) {
        ServiceStatus status = with_logs();
        c.setup(status);
        WindowState window;
        const auto decision = decide_now(c.message, window, status);
        const ServiceCommand* command = sent(decision);
        ASSERT_NE(command, nullptr) << message_name(c.message);
        // Compares the variant index only; payloads are checked just below, and only for
        // SetArchiving and UploadOlderLogs.
        EXPECT_EQ(command->index(), c.command.index()) << message_name(c.message);
        EXPECT_EQ(decision.log_lines, c.log_lines) << message_name(c.message);
        if (const auto* on = std::get_if<command::SetArchiving>(command)) {
            EXPECT_EQ(on->on, std::get<command::SetArchiving>(c.command).on);
        }
        if (const auto* upload = std::get_if<command::UploadOlderLogs>(command)) {
            EXPECT_TRUE(upload->carry_on);
            EXPECT_THAT(upload->files, IsEmpty());
        }
    }
}

TEST(WindowActions, SigningOutAsksInTheCardFirst) {
    ServiceStatus status = with_logs();
    // This activity report makes the asking card add the warning about a key under way.
    status.activity = ActivityReport{true, false, false, true};
    WindowState window;
    // The first "Sign out" asks: nothing is sent, the card says what it means.
    EXPECT_EQ(sent(decide_now(message::SignOut{}, window, status)), nullptr);
    EXPECT_TRUE(window.confirming_sign_out);
    const View asking = view_of(status, window);
    const Section* account = asking.section("account");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->lines, (std::vector<Line>{
                                  {"Signed in as Ayla", Tone::Good},
                                  {"Sign out of Corvane on this computer? Your combat log stops going up until you "
                                   "sign in again.",
                                   Tone::Warn},
                                  {"A key is under way: signing out now ends its live session.", Tone::Warn},
                              }));
    EXPECT_EQ(account->buttons, (std::vector<Button>{{"Sign out", message::SignOut{}},
                                                     {"Stay signed in", message::KeepSignedIn{}, true}}));
    // Staying puts the card back as it was; the question's own button signs out.
    EXPECT_EQ(sent(decide_now(message::KeepSignedIn{}, window, status)), nullptr);
    EXPECT_FALSE(window.confirming_sign_out);
    // After staying signed in, KeepSignedIn is no longer on show.
    EXPECT_FALSE(on_show(view_of(status, window), message::KeepSignedIn{}));
    // The first SignOut asks again; the second sends the command and clears confirming_sign_out.
    decide_now(message::SignOut{}, window, status);
    const WindowDecision decision = decide_now(message::SignOut{}, window, status);
    const ServiceCommand* command = sent(decision);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(std::holds_alternative<command::SignOut>(*command));
    EXPECT_FALSE(window.confirming_sign_out);
}

// These messages are handled by the window itself: picking files, opening pages and changing local
// settings, rather than sending a service command.
TEST(WindowActions, FrontEndActions) {
    ServiceStatus status = with_logs();
    WindowState window;
    // A pending folder is set so the test can show that ChangeFolder keeps it and LookAgain clears
    // it.
    window.pending_folder = PendingFolder{Line{"x"}, logs_folder};
    EXPECT_TRUE(std::holds_alternative<window_action::PickFolder>(
        decide_now(message::ChangeFolder{}, window, status).action));
    EXPECT_TRUE(window.pending_folder) << "the picker's outcome decides";
    ServiceStatus not_found = status;
    // In the NotFound state the "look again" control is on show and sends a command.
    not_found.logs_folder = {LogsFolderStatus::State::NotFound, std::nullopt, std::nullopt};
    EXPECT_TRUE(sent(decide_now(message::LookAgain{}, window, not_found)));
    EXPECT_FALSE(window.pending_folder) << "looking again forgets the last choice";

    EXPECT_TRUE(std::holds_alternative<window_action::PickLogs>(decide_now(message::ChooseLogs{}, window, status).action));
    EXPECT_EQ(std::get<window_action::SetStartAtLogin>(decide_now(message::SetStartAtLogin{true}, window, status).action),
              window_action::SetStartAtLogin{true});
    EXPECT_EQ(std::get<window_action::OpenAddress>(decide_now(message::OpenLiveSession{}, window, status).action),
              (window_action::OpenAddress{"https://corvane.example/live/abc", "couldn't open the live session page: {}"}));
    EXPECT_EQ(std::get<window_action::SetAutoUpdate>(decide_now(message::SetAutoUpdate{false}, window, status).action),
              window_action::SetAutoUpdate{false});
    EXPECT_TRUE(std::holds_alternative<window_action::CheckForUpdates>(
        decide_now(message::CheckForUpdates{}, window, status).action));

    // A finished run with a page address puts the button for the upload's page on show.
    BackfillProgress run;
    run.status = backfill_status::Finished{};
    run.plan = {};
    run.plan.push_back(PlannedLog{logs_folder / "a", "a", "a", 1, 0, {}, false, planned_log_state::Uploaded{1}});
    run.page_address = "https://corvane.example/uploads/7";
    status.older_logs.run = run;
    EXPECT_EQ(std::get<window_action::OpenAddress>(decide_now(message::OpenUploadSession{}, window, status).action),
              (window_action::OpenAddress{"https://corvane.example/uploads/7", "couldn't open the upload's page: {}"}));
}

TEST(WindowActions, TicksFollowThePlayerAndOnlyLogsThatCanGo) {
    const ServiceStatus status = with_logs();
    const auto& logs = status.older_logs.listing;
    WindowState window;
    // The ticks map holds explicit choices, and a log with no entry falls back to whether it is
    // from this season. Toggling therefore flips the effective tick: logs[0] gets added, and the
    // season's logs[1] gets removed.
    const auto ticked = [&] { return window.selection.ticked_paths(logs, status.older_logs.season_start); };
    EXPECT_THAT(ticked(), ElementsAre(logs[1].path)) << "this season's log starts ticked";

    decide_now(message::ToggleLog{older_log_id(logs[0].path)}, window, status);
    EXPECT_THAT(ticked(), ElementsAre(logs[0].path, logs[1].path));
    decide_now(message::ToggleLog{older_log_id(logs[1].path)}, window, status);
    EXPECT_THAT(ticked(), ElementsAre(logs[0].path));

    // TickAll ticks only logs that can go, and gives the uploaded log no entry at all.
    decide_now(message::TickAll{}, window, status);
    EXPECT_THAT(ticked(), ElementsAre(logs[0].path, logs[1].path)) << "the uploaded log stays unticked";
    EXPECT_EQ(window.selection.ticks.count(logs[2].path), 0u);

    const auto before = window;
    // An empty View puts no toggle on show, and the second id matches no listed log.
    decide(message::ToggleLog{older_log_id(logs[2].path)}, View{}, window, &status);
    decide(message::ToggleLog{"00000000000000ff"}, View{}, window, &status);
    EXPECT_EQ(window, before) << "not on show, or not listed: nothing changes";

    // The chosen visibility is kept in the selection and later carried by the upload command.
    auto decision = decide_now(message::SetVisibility{Visibility::Private}, window, status);
    EXPECT_EQ(window.selection.visibility, Visibility::Private);
    decision = decide_now(message::UploadLogs{}, window, status);
    const auto& upload = std::get<command::UploadOlderLogs>(*sent(decision));
    EXPECT_THAT(upload.files, ElementsAre(logs[0].path, logs[1].path));
    EXPECT_FALSE(upload.carry_on);
    EXPECT_EQ(upload.visibility, Visibility::Private);

    decide_now(message::TickNone{}, window, status);
    EXPECT_THAT(ticked(), IsEmpty());
    decision = decide(message::UploadLogs{}, View{}, window, &status);
    EXPECT_THAT(decision.log_lines, ElementsAre("the settings window's UploadLogs isn't on show: ignored"))
        << "with nothing ticked the Upload button is disabled";
    // The page can't reach the none-ticked case through a disabled button;
    // a view built just before the ticks changed still can.
    const View stale = view_of(status, before);
    decision = decide(message::UploadLogs{}, stale, window, &status);
    EXPECT_FALSE(sent(decision));
    EXPECT_THAT(decision.log_lines, ElementsAre("upload older logs: none ticked"));
}

TEST(WindowActions, StartAfreshOffersTheListInsteadOfCarryingOn) {
    ServiceStatus status = with_logs();
    status.older_logs.carry_on = CarryOnOffer{"party", 2, 1};
    WindowState window;
    // Sets the selection flag, and the rebuilt view then swaps CarryOn for ChooseLogs.
    decide_now(message::StartAfresh{}, window, status);
    EXPECT_TRUE(window.selection.start_afresh);
    EXPECT_TRUE(on_show(view_of(status, window), message::ChooseLogs{}));
    EXPECT_FALSE(on_show(view_of(status, window), message::CarryOn{}));
}

TEST(WindowActions, ChosenLogsAreAddedOnceTickedAndListed) {
    WindowState window;
    // An empty choice sends nothing. Otherwise ListOlderLogs carries every extra file chosen so
    // far, with no duplicates.
    EXPECT_FALSE(sent(logs_chosen(window, {})));
    auto decision = logs_chosen(window, {"/mnt/a.txt", "/mnt/b.txt.gz"});
    EXPECT_THAT(decision.log_lines, ElementsAre("2 log file(s) chosen to upload"));
    EXPECT_THAT(std::get<command::ListOlderLogs>(*sent(decision)).extra_files, ElementsAre("/mnt/a.txt", "/mnt/b.txt.gz"));
    // A file unticked by hand is ticked again when it is chosen again.
    window.selection.ticks["/mnt/a.txt"] = false;
    decision = logs_chosen(window, {"/mnt/a.txt"});
    EXPECT_THAT(std::get<command::ListOlderLogs>(*sent(decision)).extra_files, ElementsAre("/mnt/a.txt", "/mnt/b.txt.gz"))
        << "the same file twice is listed once";
    EXPECT_TRUE(window.selection.ticks.at("/mnt/a.txt")) << "choosing it again ticks it again";
}

TEST(WindowActions, ScrollRequestsCountUpAndStartAgainWithANewWindow) {
    WindowState window;
    // The count rises on each request, so asking for the same section twice still makes a
    // different ScrollTo. A fresh WindowState starts again at 1.
    window.request_scroll("upload");
    EXPECT_EQ(window.scroll_to, (ScrollTo{"upload", 1}));
    window.request_scroll("upload");
    EXPECT_EQ(window.scroll_to, (ScrollTo{"upload", 2}));
    window = WindowState{};
    window.request_scroll("upload");
    EXPECT_EQ(window.scroll_to, (ScrollTo{"upload", 1}));
}

TEST(WindowActions, LogIdsAreFnv1aOfThePathAsSixteenHexDigits) {
    // The empty and one-letter paths pin exact hash values; any path gives 16 characters.
    EXPECT_EQ(older_log_id(""), "cbf29ce484222325");
    EXPECT_EQ(older_log_id("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(older_log_id("/logs/WoWCombatLog.txt").size(), 16u);
}

}  // namespace
}  // namespace corvane
