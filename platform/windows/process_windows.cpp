/*
 * Gives Windows' answers to process-level questions: the process id, the executable's full path,
 * the platform word, the DNS host name, and naming the current thread.
 */
#include "platform/process.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace corvane::platform {

std::uint32_t process_id() { return GetCurrentProcessId(); }

// Starts at MAX_PATH and doubles the buffer whenever the returned length fills it, since a filled
// buffer means the path was cut short. For example, 260 becomes 520, then 1040.
Result<std::filesystem::path> executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fail_text(system_error_text(GetLastError()));
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

const char* platform_word() { return "windows"; }

std::optional<std::string> host_name() {
    wchar_t name[256] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    // length goes in as the buffer's capacity and comes back as characters without the terminator.
    // A failure, such as a name too long for 256, gives nothing.
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) return std::nullopt;
    return utf8_text(std::wstring_view(name, length));
}

void set_current_thread_name(const std::string& name) {
    // SetThreadDescription came with Windows 10 1607: looked up, so that older systems only go without names.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(found));
    }();
    // Where the function is missing, the thread simply keeps no name.
    if (set_description != nullptr) set_description(GetCurrentThread(), wide_text(name).c_str());
}

}  // namespace corvane::platform
