#include "tray/windows/explorer_select.h"

#include <fmt/format.h>
#include <windows.h>

#include <string>

#include "platform/windows/wide_text.h"

namespace corvane {

Status show_in_explorer(const std::filesystem::path& file) {
    wchar_t windows_folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows_folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return fail_text(fmt::format("no Windows folder: {}", platform::system_error_text(GetLastError())));
    }
    const std::filesystem::path explorer = std::filesystem::path(windows_folder) / L"explorer.exe";
    // Explorer reads its command line by rules of its own: "/select," and the
    // path in quotes, as it is, not quoted by the C runtime's rules (a path
    // holds no quote of its own).
    std::wstring command = L"explorer.exe /select,\"" + file.wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof(start);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process)) {
        return fail_text(fmt::format("Explorer didn't start: {}", platform::system_error_text(GetLastError())));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace corvane
