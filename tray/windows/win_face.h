// The tray's face on Windows: a hidden top-level window that runs the loop
// (it is top-level so that the taskbar's "TaskbarCreated" and the session's
// end reach it), the notification-area icon with version 4 behaviour, its
// popup menu, the timer the loop's wake-ups use, and the system's boxes and
// pickers. Owns the window, the icon, the menu and the four HICONs; lives
// on the thread that made it (the main thread), and every call but the task
// queue's post comes from there. The window couldn't be made: create() says
// why; an icon the shell refuses is the error of show_icon.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/app/tray_face.h"
#include "agent/app/tray_pictures.h"
#include "agent/service/ui_hop.h"
#include "tray/windows/popup_menu.h"
#include "tray/windows/shell_calls.h"
#include "tray/windows/tray_icons.h"

namespace corvane {

// The hidden window's class: tests find the running tray's window by it.
inline constexpr const wchar_t* tray_window_class = L"CorvaneTray";
// The message the icon's clicks come in, as the shell sends them with
// NOTIFYICON_VERSION_4: the event in LOWORD(lParam), the icon's id in
// HIWORD(lParam) and the point to anchor a menu at in wParam.
inline constexpr UINT tray_icon_message = WM_APP + 1;
inline constexpr UINT tray_icon_id = 1;

// The notification area's tooltip holds 127 UTF-16 units: a longer one is cut
// to its first whole characters and "…", 127 units at most.
std::wstring tooltip_text(const std::string& tooltip);

struct WinFaceSetup {
    const std::vector<TrayPicture>* pictures = nullptr;
    std::function<void(const std::string& id)> on_pick;  // the text id of every item picked
    std::function<void()> on_timer;                      // the time set by wake_at came
    std::function<void()> on_session_end;                // the session ends (log-off, shut-down)
    std::function<void()> on_close;                      // asked to close (WM_CLOSE, as taskkill asks)
    std::function<void(const std::string& line)> log;    // what the shell did with the icon
    ShellCalls* shell = nullptr;                         // none: the system's
};

class WinFace final : public TrayFace {
public:
    static Result<std::unique_ptr<WinFace>> create(WinFaceSetup setup);
    ~WinFace() override;
    WinFace(const WinFace&) = delete;
    WinFace& operator=(const WinFace&) = delete;

    HWND window() const { return window_; }
    // The loop's hop: a task posted from any thread runs on the window's thread.
    std::shared_ptr<TaskQueue> tasks() const { return tasks_; }
    // The menu shown, while the icon is there (for tests).
    HMENU menu() const { return menu_ ? menu_->handle() : nullptr; }
    // Runs the loop until end_loop.
    void run_loop();

    Status show_icon(const MenuModel& model) override;
    void update_menu(const std::vector<MenuEntry>& entries) override;
    void replace_menu(const std::vector<MenuEntry>& entries) override;
    Status set_picture(TrayIconKind kind) override;
    void set_tooltip(const std::string& tooltip) override;
    void remove_icon() override;
    Result<bool> message_box(const std::string& title, const BoxText& text,
                             const std::optional<Buttons>& buttons) override;
    Result<std::optional<std::filesystem::path>> pick_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start) override;
    Result<std::vector<std::filesystem::path>> pick_files(const std::string& title, const std::string& filter_name,
                                                          const std::vector<std::string>& extensions,
                                                          const std::optional<std::filesystem::path>& start) override;
    Result<std::optional<std::filesystem::path>> pick_save_file(
        const std::string& title, const std::string& proposed, const std::string& filter_name,
        const std::string& extension, const std::optional<std::filesystem::path>& start) override;
    Status open(const std::string& address_or_path) override;
    Status show_in_folder(const std::filesystem::path& file) override;
    void wake_at(std::optional<Instant> when) override;
    void end_loop() override;

private:
    WinFace(WinFaceSetup setup, TrayIcons icons);
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    NOTIFYICONDATAW icon_data(UINT flags) const;
    bool add_icon();
    void clicked(UINT event, POINT at);

    WinFaceSetup setup_;
    ShellCalls& shell_;
    TrayIcons icons_;
    HWND window_ = nullptr;
    UINT taskbar_created_ = 0;
    std::shared_ptr<TaskQueue> tasks_;
    bool icon_shown_ = false;
    TrayIconKind picture_ = TrayIconKind::Normal;
    std::wstring tooltip_;
    std::unique_ptr<PopupMenu> menu_;
    // A menu replaced while it was open on screen, destroyed once it closes.
    std::unique_ptr<PopupMenu> retired_;
    bool tracking_ = false;
    bool timer_set_ = false;
    bool ended_ = false;
};

}  // namespace corvane
