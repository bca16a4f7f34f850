// SetConsoleCtrlHandler: the system calls the handler on a new thread of its
// own for each Ctrl-C, Ctrl-Break, closed console, log-off or shut-down.
#include "platform/console_control.h"

#include <windows.h>

#include <atomic>

#include "platform/windows/wide_text.h"

namespace corvane::platform {

namespace {

std::function<void(int)>* end_listener = nullptr;
std::atomic<int> requests{0};

BOOL WINAPI on_console_event(DWORD) {
    if (end_listener == nullptr) return FALSE;
    (*end_listener)(++requests);
    return TRUE;
}

}  // namespace

Status listen_for_end_requests(std::function<void(int count)> on_request) {
    // Kept for the life of the process: the system may call the handler at any moment.
    end_listener = new std::function<void(int)>(std::move(on_request));
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) return fail_text(system_error_text(GetLastError()));
    return {};
}

}  // namespace corvane::platform
