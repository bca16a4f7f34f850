#include "tray/windows/shell_calls.h"

namespace corvane {

namespace {

class SystemShellCalls final : public ShellCalls {
public:
    bool notify_icon(DWORD message, NOTIFYICONDATAW& data) override { return Shell_NotifyIconW(message, &data); }

    void track_menu(HMENU menu, POINT at, HWND owner) override {
        // The menu closes when the player clicks elsewhere only while its
        // owner is in the foreground; the message after it lets the menu's
        // loop see that it has ended (both as the system documents).
        SetForegroundWindow(owner);
        const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        TrackPopupMenuEx(menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, owner, nullptr);
        PostMessageW(owner, WM_NULL, 0, 0);
    }
};

}  // namespace

ShellCalls& system_shell_calls() {
    static SystemShellCalls calls;
    return calls;
}

}  // namespace corvane
