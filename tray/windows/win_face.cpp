/*
 * Gives the tray its Windows face: a hidden top-level window whose procedure routes icon clicks,
 * menu picks, timer ticks, posted tasks and session messages to the setup's callbacks, and a
 * notification-area icon whose picture, tooltip and popup menu change through ShellCalls. create
 * makes the icons, registers the class and creates the window; WM_NCCREATE ties the window to the
 * face and makes the task queue, so tasks() has a queue only after create succeeds. While a menu
 * is being tracked, a replaced or removed menu is kept alive until tracking returns. The dialogs
 * and openers forward to free functions with the window as owner.
 */
#include "tray/windows/win_face.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/open_address.h"
#include "platform/windows/wide_text.h"
#include "tray/windows/explorer_select.h"
#include "tray/windows/system_dialogs.h"

namespace corvane {

namespace {

// Posted when the task queue asks to be woken; handle then runs the pending tasks on the UI
// thread.
constexpr UINT tasks_message = WM_APP + 2;
constexpr UINT_PTR wake_timer = 1;
// szTip holds 128 wide characters, so 127 units leave room for the terminating null.
constexpr std::size_t tooltip_units = sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) - 1;

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

std::wstring tooltip_text(const std::string& tooltip) {
    std::wstring wide = platform::wide_text(tooltip);
    if (wide.size() <= tooltip_units) return wide;
    // A 200-unit text keeps 126 units plus the ellipsis, 127 in all; if unit 126 is a high
    // surrogate its pair is dropped whole, giving 126.
    std::size_t keep = tooltip_units - 1;
    // Never half of a character beyond the first plane.
    if (is_high_surrogate(wide[keep - 1])) --keep;
    wide.resize(keep);
    return wide + L"\u2026";
}

Result<std::unique_ptr<WinFace>> WinFace::create(WinFaceSetup setup) {
    auto icons = TrayIcons::make(*setup.pictures);
    if (!icons) return fail(icons.error());
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = tray_window_class;
    window_class.hIcon = icons->icon(TrayIconKind::Normal);
    // Registered once per process; a second face (tests) finds it there.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return fail_text(fmt::format("the tray's window class: {}", platform::system_error_text(GetLastError())));
    }
    // The face must exist before the window, since WM_NCCREATE, sent inside CreateWindowExW,
    // stores the window and task queue in it.
    std::unique_ptr<WinFace> face(new WinFace(std::move(setup), std::move(*icons)));
    // Top-level, never shown: a message-only window would miss the
    // taskbar's broadcast and the session's end.
    const HWND window = CreateWindowExW(0, tray_window_class, L"Corvane", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, face.get());
    if (!window) return fail_text(fmt::format("the tray's window: {}", platform::system_error_text(GetLastError())));
    return face;
}

WinFace::WinFace(WinFaceSetup setup, TrayIcons icons)
    : setup_(std::move(setup)),
      shell_(setup_.shell ? *setup_.shell : system_shell_calls()),
      icons_(std::move(icons)),
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

WinFace::~WinFace() {
    remove_icon();
    if (window_) {
        // With the user data cleared first, messages sent during DestroyWindow reach
        // DefWindowProcW and not a face being destroyed.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT CALLBACK WinFace::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE brings the create parameters; any message before it finds no face and goes to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* face = static_cast<WinFace*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        face->window_ = window;
        face->tasks_ = std::make_shared<TaskQueue>([window] { PostMessageW(window, tasks_message, 0, 0); });
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(face));
    }
    auto* face = reinterpret_cast<WinFace*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!face) return DefWindowProcW(window, message, wparam, lparam);
    return face->handle(message, wparam, lparam);
}

LRESULT WinFace::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // The registered id isn't a constant, so it is tested before the switch rather than as a case.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        // Explorer started again: its notification area is empty.
        if (icon_shown_ && !add_icon()) setup_.log("the taskbar came back, but took no icon");
        return 0;
    }
    switch (message) {
        case tasks_message:
            tasks_->run_pending();
            return 0;
        case tray_icon_message:
            if (HIWORD(lparam) == tray_icon_id) {
                // With version 4 the low word of lparam is the event and the high word the icon
                // id, and wparam holds x and y; the casts to short keep coordinates negative on
                // screens left of or above the main one.
                clicked(LOWORD(lparam), POINT{static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))});
            }
            return 0;
        case WM_COMMAND:
            // A pick from the popup menu (the high word is 0 for a menu).
            if (HIWORD(wparam) == 0) {
                if (const auto action = menu_action_of_command(LOWORD(wparam))) {
                    setup_.on_pick(std::string(menu_action_id(*action)));
                }
            }
            return 0;
        case WM_TIMER:
            // Other timers go on to DefWindowProcW.
            if (wparam != wake_timer) break;
            // A one-shot timer: it is killed before on_timer runs, so on_timer can call wake_at to
            // set the next one.
            KillTimer(window_, wake_timer);
            timer_set_ = false;
            setup_.on_timer();
            return 0;
        case WM_QUERYENDSESSION:
            // The session's end is never refused.
            return TRUE;
        case WM_ENDSESSION:
            // The process ends when this returns: the quit runs here, whole.
            if (wparam) setup_.on_session_end();
            return 0;
        case WM_CLOSE:
            // DefWindowProcW isn't called, as it would destroy the window; on_close decides what
            // happens.
            setup_.on_close();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

void WinFace::clicked(UINT event, POINT at) {
    // The menu opens for either button and for the keyboard; an open menu stays the only one.
    if (event != WM_CONTEXTMENU && event != NIN_SELECT && event != NIN_KEYSELECT) return;
    // track_menu runs a nested loop in which another click can reach here; tracking_ keeps a
    // second menu from opening over the first.
    if (!menu_ || tracking_) return;
    tracking_ = true;
    shell_.track_menu(menu_->handle(), at, window_);
    tracking_ = false;
    // The system is done with the menu, so one replaced while it was open is freed now.
    retired_.reset();
}

NOTIFYICONDATAW WinFace::icon_data(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = tray_icon_id;
    data.uFlags = flags;
    data.uCallbackMessage = tray_icon_message;
    data.hIcon = icons_.icon(picture_);
    // tooltip_ is already cut by tooltip_text; the min also keeps the copy within szTip for a
    // longer one.
    const std::size_t units = std::min(tooltip_.size(), tooltip_units);
    std::copy_n(tooltip_.data(), units, data.szTip);
    data.szTip[units] = L'\0';
    return data;
}

bool WinFace::add_icon() {
    NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    // NIM_SETVERSION comes after the add; if it is refused the icon still stands, so only a log
    // line is written.
    if (!shell_.notify_icon(NIM_ADD, data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    if (!shell_.notify_icon(NIM_SETVERSION, data)) setup_.log("the notification area took the icon without version 4");
    return true;
}

Status WinFace::show_icon(const MenuModel& model) {
    picture_ = model.icon;
    tooltip_ = tooltip_text(model.tooltip);
    // The menu is made before the icon is added and dropped again if the add is refused.
    menu_ = std::make_unique<PopupMenu>(model.entries);
    if (!menu_->handle()) return fail_text("the menu couldn't be made");
    if (!add_icon()) {
        menu_.reset();
        return fail_text("the notification area refused the icon");
    }
    icon_shown_ = true;
    return {};
}

void WinFace::update_menu(const std::vector<MenuEntry>& entries) {
    if (menu_) menu_->update(entries);
}

void WinFace::replace_menu(const std::vector<MenuEntry>& entries) {
    if (!icon_shown_) return;
    // The replaced menu is destroyed here unless a menu is open, when retired_ keeps it until
    // tracking returns.
    auto replaced = std::exchange(menu_, std::make_unique<PopupMenu>(entries));
    // The open menu is the system's until it closes.
    if (tracking_) retired_ = std::move(replaced);
}

Status WinFace::set_picture(TrayIconKind kind) {
    if (!icon_shown_) return fail_text("there is no tray icon");
    const TrayIconKind before = picture_;
    // picture_ is set first because icon_data reads it, and restored on refusal so that a re-add
    // after Explorer restarts shows the picture actually there.
    picture_ = kind;
    NOTIFYICONDATAW data = icon_data(NIF_ICON);
    if (!shell_.notify_icon(NIM_MODIFY, data)) {
        picture_ = before;
        return fail_text("the notification area refused the picture");
    }
    return {};
}

void WinFace::set_tooltip(const std::string& tooltip) {
    // Stored even with no icon shown; a refusal of the shell call here is ignored.
    tooltip_ = tooltip_text(tooltip);
    if (!icon_shown_) return;
    NOTIFYICONDATAW data = icon_data(NIF_TIP | NIF_SHOWTIP);
    shell_.notify_icon(NIM_MODIFY, data);
}

void WinFace::remove_icon() {
    if (!icon_shown_) return;
    NOTIFYICONDATAW data = icon_data(0);
    shell_.notify_icon(NIM_DELETE, data);
    icon_shown_ = false;
    // An open menu is still the system's, so it is kept until tracking ends.
    if (!tracking_) menu_.reset();
}

Result<bool> WinFace::message_box(const std::string& title, const BoxText& text,
                                  const std::optional<Buttons>& buttons) {
    return task_dialog(window_, title, text, buttons);
}

Result<std::optional<std::filesystem::path>> WinFace::pick_folder(const std::string& title,
                                                                  const std::optional<std::filesystem::path>& start) {
    return folder_dialog(window_, title, start);
}

Result<std::vector<std::filesystem::path>> WinFace::pick_files(const std::string& title, const std::string& filter_name,
                                                               const std::vector<std::string>& extensions,
                                                               const std::optional<std::filesystem::path>& start) {
    return files_dialog(window_, title, filter_name, extensions, start);
}

Result<std::optional<std::filesystem::path>> WinFace::pick_save_file(
    const std::string& title, const std::string& proposed, const std::string& filter_name, const std::string& extension,
    const std::optional<std::filesystem::path>& start) {
    return save_dialog(window_, title, proposed, filter_name, extension, start);
}

Status WinFace::open(const std::string& address_or_path) { return platform::open_address(address_or_path); }

Status WinFace::show_in_folder(const std::filesystem::path& file) { return show_in_explorer(file); }

void WinFace::wake_at(std::optional<Instant> when) {
    if (timer_set_) KillTimer(window_, wake_timer);
    timer_set_ = false;
    if (!when) return;
    // ceil rounds up so the timer never fires early: 1.2 ms left becomes 2; a past instant gives a
    // negative wait, raised to USER_TIMER_MINIMUM (10 ms).
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*when - std::chrono::steady_clock::now());
    const auto milliseconds = std::clamp<long long>(wait.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // timer_set_ stays false when SetTimer fails, so no kill is tried later for a timer that
    // doesn't exist.
    timer_set_ = SetTimer(window_, wake_timer, static_cast<UINT>(milliseconds), nullptr) != 0;
}

void WinFace::end_loop() {
    // ended_ keeps a second call from posting a second quit message.
    if (ended_) return;
    ended_ = true;
    PostQuitMessage(0);
}

void WinFace::run_loop() {
    // After end_loop, run_loop returns at once without entering the loop.
    if (ended_) return;
    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace corvane
