// What the tray face asks of the shell: the notification-area icon's calls
// and the popup menu's tracking. The system's by default; a test puts a
// recorder in their place to see every call the face makes, and to deliver
// a pick as the system does (WM_COMMAND to the owner window). Called on the
// UI thread only.
#pragma once

#include <windows.h>
// The shell's header after the one it needs.
#include <shellapi.h>

namespace corvane {

class ShellCalls {
public:
    virtual ~ShellCalls() = default;
    // Shell_NotifyIconW: false when the shell refused (no taskbar yet, say).
    virtual bool notify_icon(DWORD message, NOTIFYICONDATAW& data) = 0;
    // Shows the menu at this point and returns once it has closed; the item
    // picked reaches owner as WM_COMMAND.
    virtual void track_menu(HMENU menu, POINT at, HWND owner) = 0;
};

ShellCalls& system_shell_calls();

}  // namespace corvane
