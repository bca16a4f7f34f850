// The Windows face in this process, against the shared menu model and the
// TrayApp: the real HMENU read back with the system's menu calls, the
// icon's calls recorded in the shell's place, and the taskbar's, the
// session's and the icon's messages sent to the hidden window as the system
// sends them.
#include "tray/windows/win_face.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "agent/app/menu_model.h"
#include "agent/app/menu_pick.h"
#include "agent/app/tray_app.h"
#include "agent/app/tray_pictures.h"
#include "platform/windows/wide_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tray/menu_outline.h"

namespace corvane {
namespace {

using testing::TempDir;

// The shell as a record of the face's calls. A menu it is asked to show is
// "clicked" as the system does it: the pick comes to the owner as WM_COMMAND
// once the menu has closed.
class RecordingShell final : public ShellCalls {
public:
    struct Call {
        DWORD message;
        UINT flags;
        HICON icon;
        std::wstring tip;
        UINT version;
    };
    std::vector<Call> calls;
    std::vector<std::pair<HMENU, POINT>> tracked;
    std::optional<MenuAction> pick;
    bool refuse = false;

    bool notify_icon(DWORD message, NOTIFYICONDATAW& data) override {
        calls.push_back({message, data.uFlags, data.hIcon, data.szTip, data.uVersion});
        return !refuse;
    }
    void track_menu(HMENU menu, POINT at, HWND owner) override {
        tracked.emplace_back(menu, at);
        if (pick) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(menu_command_id(*pick), 0), 0);
    }
    std::vector<DWORD> messages() const {
        std::vector<DWORD> seen;
        for (const auto& call : calls) seen.push_back(call.message);
        return seen;
    }
};

// Runs the thread's messages until done() or a minute has gone.
bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;  // the loop's end, asked by the app
            DispatchMessageW(&message);
        }
    }
    return true;
}

// The menu as the system holds it, in the outline's words (an item's "&&"
// shown as one "&"), with each item's raw text and command id kept apart.
struct ReadMenu {
    std::vector<std::string> outline;
    std::vector<std::string> raw_texts;
    std::vector<UINT> ids;
};

void read_into(HMENU menu, const std::string& indent, ReadMenu& read) {
    const int count = GetMenuItemCount(menu);
    for (int at = 0; at < count; ++at) {
        wchar_t text[256] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = 255;
        ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(at), TRUE, &item));
        if (item.fType & MFT_SEPARATOR) {
            read.outline.push_back(indent + "---");
            continue;
        }
        const std::string raw = platform::utf8_text(text);
        read.raw_texts.push_back(raw);
        read.ids.push_back(item.wID);
        std::string shown;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            shown += raw[i];
            if (raw[i] == '&' && i + 1 < raw.size() && raw[i + 1] == '&') ++i;
        }
        const auto action = menu_action_of_command(item.wID);
        const std::string id = action ? " (" + std::string(menu_action_id(*action)) + ")" : "";
        const bool enabled = !(item.fState & MFS_DISABLED);
        if (item.hSubMenu) {
            read.outline.push_back(indent + shown + " >");
            read_into(item.hSubMenu, indent + "  ", read);
        } else if (!action) {
            EXPECT_FALSE(enabled) << raw << ": a label can't be picked";
            read.outline.push_back(indent + shown);
        } else if (item.fState & MFS_CHECKED) {
            read.outline.push_back(indent + "[x] " + shown + id);
        } else if (action == MenuAction::ToggleUpload || action == MenuAction::ToggleArchive ||
                   action == MenuAction::ToggleSetupCheck || action == MenuAction::StartAtLogin ||
                   action == MenuAction::ToggleAutoUpdate) {
            read.outline.push_back(indent + "[ ] " + shown + id);
        } else {
            read.outline.push_back(indent + (enabled ? "" : "(off) ") + shown + id);
        }
    }
}

ReadMenu read_menu(HMENU menu) {
    ReadMenu read;
    read_into(menu, "", read);
    return read;
}

class WinFaceTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ProgramLog> log = *ProgramLog::open(dir / "logs", ProgramLog::default_limit, clock);
    std::vector<TrayPicture> pictures = *decode_tray_pictures();
    RecordingShell shell;
    std::vector<std::string> picks;
    int timers = 0;
    int session_ends = 0;
    int closes = 0;
    std::unique_ptr<WinFace> face;
    std::shared_ptr<TrayApp> app;

    void SetUp() override {
        WinFaceSetup setup;
        setup.pictures = &pictures;
        setup.on_pick = [this](const std::string& id) {
            picks.push_back(id);
            // As the program does: the pick hops through the window's task queue.
            if (app) pick_menu_entry(app, *face->tasks(), id);
        };
        setup.on_timer = [this] { ++timers; };
        setup.on_session_end = [this] {
            ++session_ends;
            if (app) app->loop_destroyed();
        };
        setup.on_close = [this] { ++closes; };
        setup.log = [this](const std::string& line) { log->write(line); };
        setup.shell = &shell;
        auto made = WinFace::create(std::move(setup));
        ASSERT_TRUE(made) << made.error().text;
        face = std::move(*made);
    }
    void TearDown() override {
        app.reset();
        face.reset();
        // What the test left in the thread's queue (a quit the app asked for) isn't the next test's.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // The TrayApp on this face, with no service: statuses come from the test.
    void make_app() {
        TrayAppConfig config;
        config.version = "0.10.0";
        config.log = log;
        config.clock = clock;
        config.home_folder = dir.path().string();
        config.system = "windows x86_64";
        config.web_view_found = false;
        app = std::make_shared<TrayApp>(std::move(config), *face, face->tasks());
    }

    static ServiceStatus sending(const std::string& name, std::uint64_t bytes) {
        ServiceStatus status;
        status.sign_in = sign_in_status::SignedInAs{"Aldryr", true};
        status.logs_folder = {LogsFolderStatus::State::FoundWithLog,
                              std::filesystem::path(L"C:\\Jogos de Jos\u00e9\\World of Warcraft\\_retail_\\Logs"),
                              std::nullopt};
        status.live_upload = live_upload_status::Sending{name, bytes};
        status.archiving_on = true;
        return status;
    }
    static TrayInputs inputs() {
        TrayInputs inputs;
        inputs.version = "0.10.0";
        inputs.settings = SettingsAvailability::NeedsWebView;
        return inputs;
    }
    LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
        return SendMessageW(face->window(), message, wparam, lparam);
    }
    // An icon event as the shell sends it with version 4: the anchor point in
    // wParam, the event and the icon's id in lParam.
    void icon_event(UINT event, short x, short y) {
        send(tray_icon_message, MAKEWPARAM(static_cast<WORD>(x), static_cast<WORD>(y)),
             MAKELPARAM(event, tray_icon_id));
    }
};

TEST_F(WinFaceTest, TheMenuIsTheModelsTableWithItsIdsTicksAndEnabledStates) {
    make_app();
    app->start();
    EXPECT_EQ(read_menu(face->menu()).outline, (std::vector<std::string>{"Starting…", "Quit Corvane (quit)"}));

    const ServiceStatus status = sending("WoWCombatLog Tom & Jerry.txt", 100);
    app->apply_status(status);
    const MenuModel expected = build_menu_model(status, inputs());
    const ReadMenu read = read_menu(face->menu());
    EXPECT_EQ(read.outline, testing::outline(expected.entries));
    // The menu keeps the settings and offers the runtime's page.
    EXPECT_NE(std::find(read.outline.begin(), read.outline.end(),
                        "Settings needs Microsoft Edge WebView2 (get it…) (get-webview2)"),
              read.outline.end());
    EXPECT_NE(std::find(read.outline.begin(), read.outline.end(), "[x] Tidy up old combat logs (toggle-archive)"),
              read.outline.end());
    // "&" is doubled, so that it shows as itself and marks no key.
    EXPECT_NE(
        std::find(read.raw_texts.begin(), read.raw_texts.end(), "Up to date: WoWCombatLog Tom && Jerry.txt (100 B)"),
        read.raw_texts.end());
    EXPECT_EQ(menu_item_text("a & b && c"), L"a && b &&&& c");
    // Every command id names its action, and only actions carry one.
    for (UINT id : read.ids) EXPECT_TRUE(id == 0 || menu_action_of_command(id)) << id;
}

TEST_F(WinFaceTest, AChangeOfTextsKeepsTheMenuAndAChangeOfShapeReplacesIt) {
    make_app();
    app->start();
    app->apply_status(sending("WoWCombatLog.txt", 100));
    const HMENU first = face->menu();
    clock->advance(std::chrono::seconds(1));
    app->apply_status(sending("WoWCombatLog.txt", 5000));
    EXPECT_EQ(face->menu(), first);
    EXPECT_EQ(read_menu(first).outline.at(1), "Sending WoWCombatLog.txt (4.9 KB)");

    ServiceStatus signed_out;
    signed_out.sign_in = sign_in_status::SignedOut{};
    app->apply_status(signed_out);
    EXPECT_NE(face->menu(), first);
    EXPECT_FALSE(IsMenu(first)) << "the old menu is destroyed";
    EXPECT_EQ(read_menu(face->menu()).outline.at(1), "Sign in… (sign-in)");
}

TEST_F(WinFaceTest, TheIconsCallsAddModifyAndDelete) {
    make_app();
    app->start();
    ASSERT_EQ(shell.messages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION}));
    EXPECT_EQ(shell.calls[0].tip, L"Corvane");
    EXPECT_EQ(shell.calls[1].version, static_cast<UINT>(NOTIFYICON_VERSION_4));
    const HICON normal = shell.calls[0].icon;

    shell.calls.clear();
    app->apply_status(sending("WoWCombatLog.txt", 100));
    clock->advance(std::chrono::seconds(1));
    app->apply_status(sending("WoWCombatLog.txt", 5000));
    ASSERT_EQ(shell.messages(), (std::vector<DWORD>{NIM_MODIFY, NIM_MODIFY, NIM_MODIFY}));
    // The tooltip, then the active picture (the dot), then the tooltip again.
    EXPECT_EQ(shell.calls[0].tip, L"Corvane: Up to date: WoWCombatLog.txt (100 B)");
    EXPECT_EQ(shell.calls[1].flags, static_cast<UINT>(NIF_ICON));
    EXPECT_NE(shell.calls[1].icon, normal);
    EXPECT_EQ(shell.calls[2].tip, L"Corvane: Sending WoWCombatLog.txt (4.9 KB)");

    // Explorer restarted: the icon comes back with what it showed.
    shell.calls.clear();
    send(RegisterWindowMessageW(L"TaskbarCreated"));
    ASSERT_EQ(shell.messages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION}));
    EXPECT_EQ(shell.calls[0].tip, L"Corvane: Sending WoWCombatLog.txt (4.9 KB)");
    EXPECT_NE(shell.calls[0].icon, normal);

    shell.calls.clear();
    app->menu_chosen("quit");
    EXPECT_EQ(shell.messages(), (std::vector<DWORD>{NIM_DELETE}));
    // Gone for good: a later taskbar adds nothing.
    shell.calls.clear();
    send(RegisterWindowMessageW(L"TaskbarCreated"));
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(WinFaceTest, AnIconTheShellRefusesEndsTheLoopWithItsLine) {
    shell.refuse = true;
    make_app();
    app->start();
    EXPECT_TRUE(app->ending());
    const std::string all = testing::read_file(*log->path());
    EXPECT_NE(all.find("can't make the tray icon: the notification area refused the icon"), std::string::npos) << all;
}

TEST_F(WinFaceTest, ClicksOpenTheMenuAtTheShellsPointAndAPickReachesTheApp) {
    make_app();
    app->start();
    app->apply_status(sending("WoWCombatLog.txt", 100));
    struct Case {
        UINT event;
        bool opens;
    };
    // Right click, left click and the keyboard open it; the mouse passing over doesn't.
    for (const Case c :
         {Case{WM_CONTEXTMENU, true}, Case{NIN_SELECT, true}, Case{NIN_KEYSELECT, true}, Case{WM_MOUSEMOVE, false}}) {
        shell.tracked.clear();
        icon_event(c.event, 1200, 790);
        ASSERT_EQ(shell.tracked.size(), c.opens ? 1u : 0u) << c.event;
        if (c.opens) {
            EXPECT_EQ(shell.tracked[0].first, face->menu());
            EXPECT_EQ(shell.tracked[0].second.x, 1200);
            EXPECT_EQ(shell.tracked[0].second.y, 790);
        }
    }
    // Another icon's id is not ours.
    shell.tracked.clear();
    send(tray_icon_message, 0, MAKELPARAM(WM_CONTEXTMENU, tray_icon_id + 1));
    EXPECT_TRUE(shell.tracked.empty());

    // A pick comes back as WM_COMMAND and reaches the app: "Upload my
    // combat log" sends the service its switch, and with no service here
    // the menu then says that something went wrong.
    shell.pick = MenuAction::ToggleUpload;
    icon_event(WM_CONTEXTMENU, 10, 10);
    ASSERT_TRUE(pump_until([&] { return face->menu() && GetMenuItemCount(face->menu()) == 4; }));
    EXPECT_EQ(picks, (std::vector<std::string>{"toggle-upload"}));
    EXPECT_EQ(read_menu(face->menu()).outline.at(0), "Something went wrong. Quit and reopen Corvane");

    shell.pick = MenuAction::Quit;
    icon_event(NIN_SELECT, 10, 10);
    ASSERT_TRUE(pump_until([&] { return app->ending(); }));
    EXPECT_EQ(picks.back(), "quit");
    EXPECT_EQ(shell.messages().back(), static_cast<DWORD>(NIM_DELETE));
}

TEST_F(WinFaceTest, TheSessionsEndQuitsAsQuitDoesAndCloseAsksToEnd) {
    make_app();
    app->start();
    EXPECT_EQ(send(WM_QUERYENDSESSION), TRUE) << "the session may end";
    send(WM_ENDSESSION, FALSE);
    EXPECT_EQ(session_ends, 0) << "an end called off is no end";
    send(WM_ENDSESSION, TRUE);
    EXPECT_EQ(session_ends, 1);
    EXPECT_TRUE(app->ending());
    EXPECT_EQ(shell.messages().back(), static_cast<DWORD>(NIM_DELETE));
    std::string all = testing::read_file(*log->path());
    EXPECT_NE(all.find("the system is ending Corvane: quitting"), std::string::npos) << all;
    send(WM_CLOSE);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(IsWindow(face->window())) << "the window stays until the loop ends";
}

TEST_F(WinFaceTest, TasksPostedFromAnotherThreadAndTheTimerRunOnTheWindowsThread) {
    const DWORD ui_thread = GetCurrentThreadId();
    DWORD ran_on = 0;
    std::thread poster([&] { face->tasks()->post([&] { ran_on = GetCurrentThreadId(); }); });
    poster.join();
    ASSERT_TRUE(pump_until([&] { return ran_on != 0; }));
    EXPECT_EQ(ran_on, ui_thread);

    face->wake_at(std::chrono::steady_clock::now());
    ASSERT_TRUE(pump_until([&] { return timers == 1; }));
    // Each wake-up replaces the one set before it.
    face->wake_at(std::chrono::steady_clock::now());
    face->wake_at(std::nullopt);
    face->wake_at(std::chrono::steady_clock::now());
    ASSERT_TRUE(pump_until([&] { return timers == 2; }));
}

TEST(TooltipText, IsCutToTheNotificationAreasLimitInUtf16Units) {
    const std::string ellipsis = "\u2026";
    struct Case {
        std::string tooltip;
        std::size_t units;
        std::wstring ending;
    };
    const std::string emoji = "\U0001F3AE";  // two units
    const Case cases[] = {
        {std::string(127, 'a'), 127, L"a"},
        {std::string(128, 'a'), 127, L"a\u2026"},
        // The cut would fall inside the emoji: it goes whole.
        {std::string(125, 'a') + emoji + "bb", 126, L"a\u2026"},
        {std::string(124, 'a') + emoji + "bb", 127, L"\U0001F3AE\u2026"},
        {"Corvane: Sending Jos\u00e9.txt (1.0 KB)", 34, L"KB)"},
    };
    for (const auto& c : cases) {
        const std::wstring cut = tooltip_text(c.tooltip);
        EXPECT_EQ(cut.size(), c.units) << c.tooltip;
        EXPECT_TRUE(cut.ends_with(c.ending)) << c.tooltip;
    }
}

}  // namespace
}  // namespace corvane
