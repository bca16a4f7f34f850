// tray_driver.exe: plays the system's part towards a running corvane-tray.exe
// in the end-to-end test, by the messages the system itself sends: the
// icon's click as the shell reports it, the menu's pick as WM_COMMAND, the
// menu closed as when focus goes elsewhere, a box's button. Built only with
// the tests. Prints what it saw; exit status 0 when it found what it was
// sent to.
//   tray_driver.exe click X Y          the icon right-clicked, its menu anchored at X, Y
//   tray_driver.exe close-menu         the open menu dismissed
//   tray_driver.exe pick ID            the menu item with this text id picked
//   tray_driver.exe boxes              each box on screen: its title, then its texts, a line each
//   tray_driver.exe answer TITLE BUTTON   the button of that text clicked in the box with this title
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agent/app/menu_model.h"
#include "platform/windows/wide_text.h"
#include "tray/windows/popup_menu.h"
#include "tray/windows/win_face.h"

namespace corvane {
namespace {

std::string window_text(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return platform::utf8_text(text);
}

std::vector<HWND> boxes() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (IsWindowVisible(window) && std::wstring(name) == L"#32770") {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void print_texts(HWND box) {
    std::printf("box: %s\n", window_text(box).c_str());
    EnumChildWindows(
        box,
        [](HWND child, LPARAM) -> BOOL {
            if (!IsWindowVisible(child)) return TRUE;
            const std::string text = window_text(child);
            if (!text.empty()) std::printf("  %s\n", text.c_str());
            return TRUE;
        },
        0);
}

// The visible button of the box whose text, its "&" marks left out, is this.
HWND button_of(HWND box, const std::string& text) {
    struct Search {
        std::string text;
        HWND found = nullptr;
    } search{text};
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            std::string shown;
            for (char c : window_text(child)) {
                if (c != '&') shown += c;
            }
            if (IsWindowVisible(child) && std::wstring(name) == L"Button" && shown == search->text) {
                search->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return 2;
    const std::string& command = arguments[0];
    if (command == "boxes") {
        for (HWND box : boxes()) print_texts(box);
        return 0;
    }
    if (command == "answer" && arguments.size() == 3) {
        for (HWND box : boxes()) {
            if (window_text(box) != arguments[1]) continue;
            if (HWND button = button_of(box, arguments[2])) {
                // As a click does: the button tells its box.
                PostMessageW(button, BM_CLICK, 0, 0);
                std::printf("clicked %s in %s\n", arguments[2].c_str(), arguments[1].c_str());
                return 0;
            }
        }
        std::printf("no box titled %s with a button %s\n", arguments[1].c_str(), arguments[2].c_str());
        return 1;
    }
    const HWND tray = FindWindowW(tray_window_class, nullptr);
    if (!tray) {
        std::printf("no tray window\n");
        return 1;
    }
    if (command == "click" && arguments.size() == 3) {
        const auto x = static_cast<WORD>(std::stoi(arguments[1]));
        const auto y = static_cast<WORD>(std::stoi(arguments[2]));
        PostMessageW(tray, tray_icon_message, MAKEWPARAM(x, y), MAKELPARAM(WM_CONTEXTMENU, tray_icon_id));
        return 0;
    }
    if (command == "close-menu") {
        // As when the player clicks elsewhere: the owner is told to leave its menu mode.
        PostMessageW(tray, WM_CANCELMODE, 0, 0);
        return 0;
    }
    if (command == "pick" && arguments.size() == 2) {
        const auto action = menu_action_from_id(arguments[1]);
        if (!action) return 2;
        PostMessageW(tray, WM_COMMAND, MAKEWPARAM(menu_command_id(*action), 0), 0);
        return 0;
    }
    return 2;
}

}  // namespace
}  // namespace corvane

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(corvane::platform::utf8_text(argv[i]));
    const int status = corvane::run(arguments);
    std::fflush(stdout);
    return status;
}
