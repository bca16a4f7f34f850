/*
 * Drives TrayApp through a recording TrayFace and a manual clock, checking what it asks of the
 * toolkit, what it writes to the program log, and how it answers the player's menu choices.
 * RecordingFace stores each call's name in calls, keeps the last menu, picture and tooltip, and
 * gives back answers queued for boxes and pickers. Its while_dialog_open hook lets a test act from
 * inside an open dialog. The fixture builds the app with make, optionally with a real service
 * config from with_service, then feeds statuses through apply_status. Log lines are read back
 * without their time stamps. Tests call start first, since that is where the icon and menu appear.
 */
#include "agent/app/tray_app.h"

#include <gtest/gtest.h>

#include <sstream>

#include "agent/base/text.h"
#include "agent/service/service_config.h"

#include "tests/support/temp_dir.h"
#include "tests/tray/menu_outline.h"
#include "tests/tray/recording_settings_host.h"

namespace corvane {
namespace {

using testing::TempDir;
using testing::write_file;

// The toolkit's side as a record of what the tray asked of it, with the
// player's answers to boxes and pickers queued by the test.
class RecordingFace final : public TrayFace {
public:
    // Names of the toolkit calls in the order made. Tests compare whole sequences, so any added
    // call changes them.
    std::vector<std::string> calls;
    std::vector<MenuEntry> menu;
    TrayIconKind picture = TrayIconKind::Normal;
    std::string tooltip;
    // The last wake asked for; nullopt means no timed wake.
    std::optional<Instant> wake;
    bool icon_fails = false;
    bool icon_can_be_seen = true;
    bool picture_fails = false;
    bool answer = false;
    std::optional<std::filesystem::path> picked;
    bool dialogs_fail = false;
    // Each box is recorded before the failure check, so a box that couldn't be shown still counts
    // here.
    std::vector<std::pair<std::string, BoxText>> boxes;
    // Runs while a dialog would be on screen, so a test can call back into the app as a player
    // clicking the menu would.
    std::function<void()> while_dialog_open;

    Status show_icon(const MenuModel& model) override {
        calls.push_back("show_icon");
        // On failure the stored menu, picture and tooltip stay as they were.
        if (icon_fails) return fail_text("no tray here");
        menu = model.entries;
        picture = model.icon;
        tooltip = model.tooltip;
        return {};
    }
    void update_menu(const std::vector<MenuEntry>& entries) override {
        calls.push_back("update_menu");
        menu = entries;
    }
    void replace_menu(const std::vector<MenuEntry>& entries) override {
        calls.push_back("replace_menu");
        menu = entries;
    }
    Status set_picture(TrayIconKind kind) override {
        calls.push_back("set_picture");
        if (picture_fails) return fail_text("the picture was refused");
        picture = kind;
        return {};
    }
    void set_tooltip(const std::string& text) override {
        calls.push_back("set_tooltip");
        tooltip = text;
    }
    void remove_icon() override { calls.push_back("remove_icon"); }
    // Set to false to act as a system where no panel can show the icon.
    bool icon_can_show() override { return icon_can_be_seen; }
    // The buttons are ignored; answer stands for the player's yes or no.
    Result<bool> message_box(const std::string& title, const BoxText& text, const std::optional<Buttons>&) override {
        boxes.emplace_back(title, text);
        if (dialogs_fail) return fail_text("the dialog program didn't start");
        if (while_dialog_open) while_dialog_open();
        return answer;
    }
    Result<std::optional<std::filesystem::path>> pick_folder(const std::string&,
                                                             const std::optional<std::filesystem::path>&) override {
        calls.push_back("pick_folder");
        if (dialogs_fail) return fail_text("the dialog program didn't start");
        if (while_dialog_open) while_dialog_open();
        return picked;
    }
    // The files the file picker gives back.
    std::vector<std::filesystem::path> picked_files;
    Result<std::vector<std::filesystem::path>> pick_files(const std::string& title, const std::string& filter,
                                                          const std::vector<std::string>& extensions,
                                                          const std::optional<std::filesystem::path>&) override {
        std::string kinds;
        for (const auto& extension : extensions) kinds += " ." + extension;
        // Recorded with its title, filter and extensions, so a test can check what was offered.
        calls.push_back("pick_files " + title + " (" + filter + kinds + ")");
        // Unlike the other dialogs, this one runs while_dialog_open before its failure check.
        if (while_dialog_open) while_dialog_open();
        if (dialogs_fail) return fail_text("the dialog program didn't start");
        return picked_files;
    }
    Result<std::optional<std::filesystem::path>> pick_save_file(const std::string&, const std::string&,
                                                                const std::string&, const std::string&,
                                                                const std::optional<std::filesystem::path>&) override {
        // Never runs while_dialog_open; it gives back picked as the chosen save path.
        calls.push_back("pick_save_file");
        if (dialogs_fail) return fail_text("the dialog program didn't start");
        return picked;
    }
    Status open(const std::string& what) override {
        calls.push_back("open " + what);
        return {};
    }
    Status show_in_folder(const std::filesystem::path& file) override {
        calls.push_back("show_in_folder " + file.string());
        return {};
    }
    // Not recorded in calls, so wake changes never appear in call sequences.
    void wake_at(std::optional<Instant> when) override { wake = when; }
    void end_loop() override { calls.push_back("end_loop"); }
};

class TrayAppTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The log lives in the test folder's "logs" folder and takes its time stamps from the manual
    // clock. The result of open is dereferenced unchecked.
    std::shared_ptr<ProgramLog> log = *ProgramLog::open(dir / "logs", ProgramLog::default_limit, clock);
    RecordingFace face;
    std::shared_ptr<TaskQueue> ui = std::make_shared<TaskQueue>();
    std::shared_ptr<TrayApp> app;

    // adjust runs after the defaults, so it can override any of them. Each call replaces app,
    // which lets one test build a second app that shares the same face, log and clock.
    void make(const std::function<void(TrayAppConfig&)>& adjust = {}) {
        TrayAppConfig config;
        config.version = "0.10.0";
        config.log = log;
        config.clock = clock;
        config.home_folder = dir.path().string();
        config.system = "linux x86_64";
        if (adjust) adjust(config);
        app = std::make_shared<TrayApp>(std::move(config), face, ui);
    }
    // A real service for the tray to send to, with its folders in the test's
    // folder and a server nobody answers at; its statuses wait in the queue.
    void with_service(TrayAppConfig& config) {
        // Both the config-folder and HOME lookups point at the test folder, and every other
        // variable reads as unset.
        const auto home = dir.path().string();
        platform::EnvLookup env = [home](const std::string& name) -> std::optional<std::string> {
            if (name == "CORVANE_CONFIG_DIR" || name == "HOME") return home;
            return std::nullopt;
        };
        auto service = build_service_config("http://127.0.0.1:9", env, FrontEnd::Tray);
        ASSERT_TRUE(service) << service.error().text;
        config.service = std::move(*service);
    }
    std::vector<std::string> log_lines() const {
        std::istringstream in(testing::read_file(*log->path()));
        std::vector<std::string> lines;
        // Drops everything up to the first space, which is the time stamp. A line with no space
        // stays whole, because npos + 1 wraps to 0.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }
    // A signed-in status with a found logs folder and a live upload of the given size; tests
    // change the size to see when the menu and picture follow.
    static ServiceStatus sending(std::uint64_t bytes) {
        ServiceStatus status;
        status.sign_in = sign_in_status::SignedInAs{"Aldryr", true};
        status.logs_folder = {LogsFolderStatus::State::FoundWithLog, std::filesystem::path("/g/Logs"), std::nullopt};
        status.live_upload = live_upload_status::Sending{"WoWCombatLog.txt", bytes};
        return status;
    }
};

TEST_F(TrayAppTest, DrawsStatusesInPlaceAndFallsQuietAfterThirtySeconds) {
    make();
    app->start();
    EXPECT_EQ(testing::outline(face.menu), (std::vector<std::string>{"Starting…", "Quit Corvane (quit)"}));
    // The first status redraws from "Starting…"; the tooltip is set last.
    app->apply_status(sending(100));
    EXPECT_EQ(face.calls.back(), "set_tooltip");
    EXPECT_EQ(face.menu.at(1).text, "Up to date: WoWCombatLog.txt (100 B)");
    // 100 bytes after a start asks for no timed wake.
    EXPECT_EQ(face.wake, std::nullopt);

    face.calls.clear();
    clock->advance(std::chrono::seconds(1));
    app->apply_status(sending(5000));
    // Growth from 100 to 5000 bytes within a second changes the menu, then the picture, then the
    // tooltip. The picture becomes Active, and a wake is asked for 30 s later.
    EXPECT_EQ(face.calls, (std::vector<std::string>{"update_menu", "set_picture", "set_tooltip"}));
    EXPECT_EQ(face.picture, TrayIconKind::Active);
    EXPECT_EQ(face.wake, clock->now() + std::chrono::seconds(30));

    // The same status again touches nothing.
    face.calls.clear();
    app->apply_status(sending(5000));
    EXPECT_TRUE(face.calls.empty());

    clock->advance(std::chrono::seconds(30));
    // At the wake the picture returns to Normal. The menu shows 5000 bytes as 4.9 KB, since 5000 /
    // 1024 is about 4.88, given to one decimal.
    app->timer();
    EXPECT_EQ(face.picture, TrayIconKind::Normal);
    EXPECT_EQ(face.menu.at(1).text, "Up to date: WoWCombatLog.txt (4.9 KB)");
    // The state line is logged when it changes, not for every byte.
    const auto lines = log_lines();
    // Three statuses were applied, yet the state line appears once, because only the upload's size
    // changed.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "state: signed in; uploading sending WoWCombatLog.txt; logs folder found"),
              1);
}

TEST_F(TrayAppTest, APictureRefusedIsLoggedAndTheRestGoesOn) {
    make();
    app->start();
    // The picture is refused from here on, but the menu and tooltip must still change.
    face.picture_fails = true;
    ServiceStatus paused = sending(1);
    // With the upload off, the menu and tooltip both say Paused.
    paused.live_upload = live_upload_status::Off{};
    app->apply_status(paused);
    EXPECT_EQ(face.menu.at(1).text, "Paused");
    EXPECT_EQ(face.tooltip, "Corvane: Paused");
    EXPECT_EQ(log_lines().back(), "can't change the tray icon: the picture was refused");
}

TEST_F(TrayAppTest, WithoutTheServiceTheMenuSaysSoOnce) {
    // Built without with_service, so commands that need the service find none.
    make();
    app->start();
    app->apply_status(sending(1));
    app->menu_chosen("sign-in");
    // Two commands that need the service give a single log line between them.
    app->menu_chosen("look-again");
    const auto lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "the service stopped unexpectedly: Quit and reopen Corvane"), 1);
    EXPECT_EQ(face.menu.at(0).text, "Something went wrong. Quit and reopen Corvane");
    EXPECT_EQ(face.picture, TrayIconKind::Attention);
    // A later status doesn't bring the old menu back.
    app->apply_status(sending(2));
    EXPECT_EQ(face.menu.at(0).text, "Something went wrong. Quit and reopen Corvane");
}

TEST_F(TrayAppTest, ServiceEndingIsToldOnceByHowItEnded) {
    struct Case {
        bool faulted;
        const char* line;
    };
    for (const Case c : {Case{false, "the service stopped unexpectedly: Quit and reopen Corvane"},
                         Case{true, "the service panicked (above): Quit and reopen Corvane"}}) {
        // Each case builds a fresh app. The log is shared between cases, so only the last line is
        // checked.
        make();
        app->start();
        // faulted picks which ending line is logged.
        app->service_ended(c.faulted);
        EXPECT_EQ(log_lines().back(), c.line);
        EXPECT_EQ(face.menu.at(0).text, "Something went wrong. Quit and reopen Corvane");
    }
}

TEST_F(TrayAppTest, AnIconThatCantBeMadeEndsTheLoop) {
    face.icon_fails = true;
    make();
    app->start();
    // With no icon the app ends at once: after show_icon, the only call is end_loop.
    EXPECT_TRUE(app->ending());
    EXPECT_EQ(face.calls, (std::vector<std::string>{"show_icon", "end_loop"}));
    EXPECT_EQ(log_lines().back(), "can't make the tray icon: no tray here");
}

TEST_F(TrayAppTest, QuitRunsOnceWhateverAsksForIt) {
    make();
    app->start();
    app->menu_chosen("quit");
    // Three ways to end, one after another. Only the first removes the icon and ends the loop; the
    // later ones are only logged.
    app->asked_to_end();
    app->loop_destroyed();
    EXPECT_EQ(std::count(face.calls.begin(), face.calls.end(), "remove_icon"), 1);
    EXPECT_EQ(std::count(face.calls.begin(), face.calls.end(), "end_loop"), 1);
    const auto lines = log_lines();
    EXPECT_EQ(lines.back(), "asked to end: quitting");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Quit chosen"), 1);
    // loop_destroyed after quitting is not taken as the system ending Corvane.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "the system is ending Corvane: quitting"), 0);
}

TEST_F(TrayAppTest, DialogCommandsAreDroppedWhileADialogIsOpen) {
    make();
    app->start();
    ServiceStatus status = sending(1);
    app->apply_status(status);
    std::vector<std::pair<std::string, bool>> dropped;
    // Commands that would open another dialog or send to the service are dropped while a dialog is
    // open; quit and show-log-file still go through.
    face.while_dialog_open = [&] {
        for (const char* id : {"save-logs", "change-folder", "install-addon", "toggle-archive", "quit", "sign-out",
                               "show-log-file"}) {
            dropped.emplace_back(id, app->menu_dropped(id));
        }
    };
    // An empty picked stands for the player cancelling the picker.
    face.picked.reset();  // the player cancels
    app->menu_chosen("change-folder");
    EXPECT_EQ(dropped, (std::vector<std::pair<std::string, bool>>{{"save-logs", true},
                                                                 {"change-folder", true},
                                                                 {"install-addon", true},
                                                                 {"toggle-archive", true},
                                                                 {"quit", false},
                                                                 {"sign-out", true},
                                                                 {"show-log-file", false}}));
    // Given back once the picker closed; cancelling said and sent nothing.
    EXPECT_FALSE(app->menu_dropped("change-folder"));
    EXPECT_TRUE(face.boxes.empty());
    // Nothing was logged after the state line from the status above.
    EXPECT_EQ(log_lines().back(), "state: signed in; uploading sending WoWCombatLog.txt; logs folder found");
}

TEST_F(TrayAppTest, TheBoxAfterAFolderChoiceKeepsTheDialogTaken) {
    make();
    app->start();
    app->apply_status(sending(1));
    std::filesystem::create_directories(dir / "empty" / "Logs");
    // An empty Logs folder, which the picker hands back and a box then describes.
    face.picked = dir / "empty" / "Logs";
    std::vector<bool> dropped_while_open;
    face.while_dialog_open = [&] { dropped_while_open.push_back(app->menu_dropped("change-folder")); };
    app->menu_chosen("change-folder");
    // Once in the picker, once in the box that tells what the folder holds.
    ASSERT_EQ(face.boxes.size(), 1u);
    // Dropped once from inside the picker and once from inside the box, so the dialog stays taken
    // across both.
    EXPECT_EQ(dropped_while_open, (std::vector<bool>{true, true}));
    // Free again once both have closed.
    EXPECT_FALSE(app->menu_dropped("change-folder"));
}

TEST_F(TrayAppTest, AFolderWithNoGameAndNoLogsReplacesTheOneInUseOnlyIfThePlayerSays) {
    make([&](TrayAppConfig& config) { with_service(config); });
    app->start();
    app->apply_status(sending(1));  // reading /g/Logs
    // A folder holding only drive_c: no game and no combat log.
    std::filesystem::create_directories(dir / ".wine" / "drive_c");
    for (bool agreed : {false, true}) {
        SCOPED_TRACE(agreed);
        face.boxes.clear();
        face.answer = agreed;
        face.picked = dir / ".wine";
        const auto before = log_lines().size();
        app->menu_chosen("change-folder");
        // One box: the question, which says what is wrong with the folder.
        ASSERT_EQ(face.boxes.size(), 1u);
        EXPECT_EQ(face.boxes[0].first, "Use this folder for combat logs?");
        EXPECT_EQ(face.boxes[0].second.level, BoxText::Level::Warning);
        EXPECT_TRUE(face.boxes[0].second.text.starts_with(path_text(dir / ".wine") +
                                                           " isn't a World of Warcraft folder, and there's no combat "
                                                           "log in it."))
            << face.boxes[0].second.text;
        const auto lines = log_lines();
        const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        const std::string kept = "folder not used: " + path_text(dir / ".wine") +
                                 " holds no game and no combat log, and the player kept /g/Logs";
        // Declining logs that the folder in use was kept; agreeing logs no such line.
        EXPECT_EQ(std::count(added.begin(), added.end(), kept), agreed ? 0 : 1);
    }
    // With no folder in use, any folder is better than none: no question.
    ServiceStatus none = sending(1);
    // With no folder in use, the same choice needs no question.
    none.logs_folder = {LogsFolderStatus::State::NotFound, std::nullopt, std::nullopt};
    app->apply_status(none);
    face.boxes.clear();
    app->menu_chosen("change-folder");
    ASSERT_EQ(face.boxes.size(), 1u);
    // The box titled "Corvane" tells about the folder instead of asking.
    EXPECT_EQ(face.boxes[0].first, "Corvane");
}

TEST_F(TrayAppTest, ChosenFoldersAreToldAsTheyAre) {
    make();
    app->start();
    app->apply_status(sending(1));
    struct Case {
        std::filesystem::path picked;
        std::optional<BoxText::Level> box;
        std::optional<std::string> logged;
    };
    // A combat log under the game folder's _retail_/Logs, so picking the game folder is used with
    // no box.
    write_file(dir / "wow" / "_retail_" / "Logs" / "WoWCombatLog-121426_150000.txt", "x");
    std::filesystem::create_directories(dir / "empty" / "Logs");
    const Case cases[] = {
        {dir / "wow", std::nullopt, std::nullopt},
        {dir / "empty" / "Logs", BoxText::Level::Information, std::nullopt},
        {dir / "missing", BoxText::Level::Warning, "folder not used: "},
    };
    for (const auto& c : cases) {
        face.boxes.clear();
        face.picked = c.picked;
        app->menu_chosen("change-folder");
        ASSERT_EQ(face.boxes.size(), c.box ? 1u : 0u) << c.picked;
        if (c.box) {
            EXPECT_EQ(face.boxes[0].first, "Corvane");
            EXPECT_EQ(face.boxes[0].second.level, *c.box) << c.picked;
        }
        if (c.logged) {
            EXPECT_TRUE(log_lines().back().starts_with(*c.logged)) << log_lines().back();
        }
    }
}

TEST_F(TrayAppTest, SigningOutFromTheMenuAsksFirstAndSaysWhenAKeyIsUnderWay) {
    make([&](TrayAppConfig& config) { with_service(config); });
    app->start();
    ServiceStatus status = sending(1);
    // An activity report that makes the sign-out box add the sentence about a key under way.
    status.activity = ActivityReport{true, false, false, true};
    app->apply_status(status);
    for (bool agreed : {false, true}) {
        face.boxes.clear();
        face.answer = agreed;
        app->menu_chosen("sign-out");
        ASSERT_EQ(face.boxes.size(), 1u);
        EXPECT_EQ(face.boxes[0].first, "Sign out of Corvane?");
        EXPECT_EQ(face.boxes[0].second.text,
                  "Sign out of Corvane on this computer? Your combat log stops going up until you sign in again.\n\n"
                  "A key is under way: signing out now ends its live session.");
        // The player's answer is logged either way.
        EXPECT_EQ(log_lines().back(), agreed ? "sign out: agreed" : "sign out: declined");
    }
}

TEST_F(TrayAppTest, DecliningTheQuestionsSendsNothing) {
    make();
    app->start();
    ServiceStatus status = sending(1);
    status.logs_folder.path = dir / "World of Warcraft" / "_retail_" / "Logs";
    std::filesystem::create_directories(*status.logs_folder.path);
    std::filesystem::create_directories(dir / "World of Warcraft" / "_retail_" / "Interface" / "AddOns");
    // The addon isn't installed but the AddOns folder exists, so installing is offered.
    status.addon = AddonStatus{AddonState{AddonState::Kind::NotInstalled, ""}, std::nullopt};
    app->apply_status(status);
    face.answer = false;
    face.calls.clear();
    app->menu_chosen("install-addon");
    app->menu_chosen("toggle-archive");
    ASSERT_EQ(face.boxes.size(), 2u);
    EXPECT_EQ(face.boxes[0].first, "Install the Corvane logging addon?");
    EXPECT_EQ(face.boxes[1].first, "Tidy up old combat logs?");
    const auto lines = log_lines();
    EXPECT_EQ(*(lines.end() - 2), "Install the logging addon: declined");
    EXPECT_EQ(lines.back(), "tidy up old combat logs: declined");
    // The tick goes back to what the service says; nothing was sent, so the service isn't missed.
    EXPECT_EQ(face.calls.back(), "update_menu");
    // Built without a service, but nothing was sent, so the missing service is never found.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "the service stopped unexpectedly: Quit and reopen Corvane"), 0);
}

// A box or chooser that can't be shown (its program missing) is the player
// choosing nothing: logged, never taken as agreement, and the next box shows.
TEST_F(TrayAppTest, BoxesThatCantBeShownChooseNothing) {
    make();
    app->start();
    ServiceStatus status = sending(1);
    status.logs_folder.path = dir / "World of Warcraft" / "_retail_" / "Logs";
    std::filesystem::create_directories(*status.logs_folder.path);
    std::filesystem::create_directories(dir / "World of Warcraft" / "_retail_" / "Interface" / "AddOns");
    status.addon = AddonStatus{AddonState{AddonState::Kind::NotInstalled, ""}, std::nullopt};
    app->apply_status(status);
    face.answer = true;
    face.picked = dir / "World of Warcraft";
    // Every dialog fails to start, while answer and picked would agree and pick if they were used.
    face.dialogs_fail = true;
    for (const char* id : {"install-addon", "toggle-archive", "change-folder", "save-logs"}) app->menu_chosen(id);
    auto lines = log_lines();
    const std::vector<std::string> expected = {
        "couldn't show the box \"Install the Corvane logging addon?\": the dialog program didn't start",
        "Install the logging addon: declined",
        "couldn't show the box \"Tidy up old combat logs?\": the dialog program didn't start",
        "tidy up old combat logs: declined",
        "couldn't show the chooser: the dialog program didn't start",
        "couldn't show the chooser: the dialog program didn't start",
    };
    ASSERT_GE(lines.size(), expected.size());
    // The last six lines, in order. change-folder and save-logs each log one chooser line.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()), expected);
    // Nothing was installed, despite answer being true.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "World of Warcraft" / "_retail_" / "Interface" / "AddOns"));

    // Once dialogs work again, the next box shows, so the failures left no dialog taken.
    face.dialogs_fail = false;
    face.answer = false;
    face.boxes.clear();
    app->menu_chosen("toggle-archive");
    ASSERT_EQ(face.boxes.size(), 1u);
    EXPECT_EQ(log_lines().back(), "tidy up old combat logs: declined");
}

TEST_F(TrayAppTest, OpeningThingsAndUnknownIds) {
    make();
    app->start();
    ServiceStatus status = sending(1);
    app->apply_status(status);
    face.calls.clear();
    app->menu_chosen("open-live-session");  // no page yet: nothing
    app->menu_chosen("no-such-entry");
    // An empty id is ignored like an unknown one.
    app->menu_chosen("");
    EXPECT_TRUE(face.calls.empty());
    status.dashboard_url = "http://127.0.0.1:1/live/abc";
    app->apply_status(status);
    face.calls.clear();
    app->menu_chosen("open-live-session");
    app->menu_chosen("show-log-file");
    // show-log-file opens the folder holding the log, not the log file itself.
    EXPECT_EQ(face.calls, (std::vector<std::string>{"open http://127.0.0.1:1/live/abc", "open " + (dir / "logs").string()}));
}

TEST_F(TrayAppTest, SettingsFromTheMenuOpensTheWindowAndTheMenuFollowsIt) {
    testing::RecordingSettingsHost host;
    make([&](TrayAppConfig& config) {
        config.settings_host = &host;
        with_service(config);
    });
    app->start();
    app->apply_status(sending(1));
    const auto has = [&](const std::string& line) {
        const auto lines = testing::outline(face.menu);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // With a settings host, the menu offers Settings… instead of Sign out.
    EXPECT_TRUE(has("Settings… (settings)"));
    EXPECT_FALSE(has("Sign out (sign-out)"));
    app->menu_chosen("settings");
    EXPECT_TRUE(app->settings_open());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open"}));
    // While the window is open the loop wakes within 30 s to bring its times up to date.
    EXPECT_EQ(face.wake, clock->now() + std::chrono::seconds(30));
    // The window says it is ready, and the app answers with its first view.
    host.post(R"({"kind":"ready"})");
    ASSERT_EQ(host.views.size(), 1u);
    // A status that changes what the window shows reaches it.
    ServiceStatus archiving = sending(1);
    archiving.archiving_on = true;
    app->apply_status(archiving);
    // A status that changes archiving sends a second view.
    EXPECT_EQ(host.views.size(), 2u);

    // The host dies: noted, and the menu opens it again.
    host.events.ended("killed by signal 9");
    EXPECT_FALSE(app->settings_open());
    EXPECT_EQ(log_lines().back(), "the settings window ended unexpectedly (killed by signal 9): Settings… opens it again");
    EXPECT_TRUE(has("Settings… (settings)"));
    // Upload-logs also goes through the window, so it opens it a second time.
    app->menu_chosen("upload-logs");
    EXPECT_EQ(host.count("open"), 2u);

    // One that can't make its window bars it: the menu keeps the settings and says so.
    host.events.failed("no display");
    EXPECT_TRUE(has("The Settings window can't open (see the log file)"));
    EXPECT_TRUE(has("Sign out (sign-out)"));
    app->menu_chosen("settings");
    EXPECT_EQ(host.count("open"), 2u);

    // Quitting closes an open window before it stops the service.
    make([&](TrayAppConfig& config) {
        config.settings_host = &host;
        with_service(config);
    });
    app->start();
    app->menu_chosen("settings");
    host.calls.clear();
    app->menu_chosen("quit");
    // Quitting tells the host only to close; the window's closing is logged before "stopped".
    EXPECT_EQ(host.calls, (std::vector<std::string>{"close"}));
    const auto lines = log_lines();
    EXPECT_EQ(*(lines.end() - 2), "the settings window closed");
    EXPECT_EQ(lines.back(), "stopped");
}

TEST_F(TrayAppTest, TheFirstRunOpensTheWelcomeUnlessTheWebViewIsMissing) {
    struct Case {
        WelcomeDecision decision;
        bool web_view;
        std::size_t opened;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {WelcomeDecision::OpenWelcome, true, 1, {"the first run: the welcome opens", "the welcome opened"}},
        {WelcomeDecision::Nothing, true, 0, {}},
        {WelcomeDecision::Nothing, false, 0, {}},
    };
    for (const auto& c : cases) {
        testing::RecordingSettingsHost host;
        // The log is shared by all cases, so lines written before this app are dropped from the
        // comparison.
        const auto before = log_lines().size();
        make([&](TrayAppConfig& config) {
            config.settings_host = &host;
            config.web_view_found = c.web_view;
            config.welcome = c.decision;
            with_service(config);
        });
        app->start();
        EXPECT_EQ(host.count("open"), c.opened);
        auto lines = log_lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(lines, c.lines);
        app->apply_status(sending(1));
        const auto menu = testing::outline(face.menu);
        // Without a web view, the menu offers an entry to get one.
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "Settings needs WebKitGTK 4.1 (get it…) (get-webview2)"),
                  c.web_view ? 0 : 1);
        // Each app is ended before the next case builds another.
        app->asked_to_end();
    }
}

TEST_F(TrayAppTest, WithNoIconOnScreenTheWindowStandsForTheMenu) {
    testing::RecordingSettingsHost host;
    face.icon_can_be_seen = false;
    make([&](TrayAppConfig& config) {
        config.settings_host = &host;
        with_service(config);
    });
    app->start();
    // Nothing on screen would say Corvane runs: its window opens, and the log says why.
    EXPECT_EQ(host.count("open"), 1u);
    const auto started = log_lines();
    // no_icon_line is the line that says why the window opened.
    EXPECT_NE(std::find(started.begin(), started.end(), no_icon_line), started.end());
    host.post(R"({"kind":"ready"})");
    ASSERT_FALSE(host.views.empty());
    // The window's view carries a Quit Corvane button that sends a quit message.
    EXPECT_NE(host.views.back().find(R"({"label":"Quit Corvane","message":{"kind":"quit"})"), std::string::npos)
        << host.views.back();

    // Started again: the window comes forward (or opens again once closed).
    EXPECT_EQ(app->another_start(), AnotherStart::SettingsOpened);
    // A second start while the window is open raises it.
    EXPECT_EQ(host.count("raise"), 1u);
    // The window's close message closes it; the next start opens it again.
    host.post(R"({"kind":"close"})");
    EXPECT_FALSE(app->settings_open());
    EXPECT_EQ(app->another_start(), AnotherStart::SettingsOpened);
    EXPECT_TRUE(app->settings_open());
    EXPECT_EQ(log_lines().back(), "the settings window opened");

    // A panel has appeared since: the new start shows its box, nothing opens.
    face.icon_can_be_seen = true;
    host.calls.clear();
    // With an icon visible again, another start opens nothing.
    EXPECT_EQ(app->another_start(), AnotherStart::IconShown);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(log_lines().back(), "Corvane was started again: its icon is on screen");

    // Quit in the window ends Corvane as the menu's Quit does.
    face.icon_can_be_seen = false;
    // Hides the icon again so this start reopens the window, which can then send quit.
    app->another_start();
    host.post(R"({"kind":"ready"})");
    host.post(R"({"kind":"quit"})");
    // A quit from the window ends the app, logging "Quit chosen" and then "stopped".
    EXPECT_TRUE(app->ending());
    const auto lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Quit chosen"), lines.end());
    EXPECT_EQ(lines.back(), "stopped");
}

TEST_F(TrayAppTest, StartedAgainWithNoIconAndNoWindowTheNewStartSaysSo) {
    testing::RecordingSettingsHost host;
    face.icon_can_be_seen = false;
    make([&](TrayAppConfig& config) {
        config.settings_host = &host;
        // No web view and no icon, so nothing opens at start.
        config.web_view_found = false;
    });
    app->start();
    EXPECT_EQ(host.count("open"), 0u);
    EXPECT_EQ(app->another_start(), AnotherStart::NothingToOpen);
    EXPECT_EQ(log_lines().back(), "Corvane was started again, with no icon on screen and no settings window to open");
}

}  // namespace
}  // namespace corvane
