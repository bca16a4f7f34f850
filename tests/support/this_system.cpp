/*
 * Answers per-system questions for the tests, with one build for Windows and another for
 * everywhere else: error text, Wine detection, a path that isn't Unicode, how many handles hold a
 * file, and whether anyone but this user can open a path. On Windows, others_can_open reads the
 * path's DACL as SDDL through access_entries and compares it with current_user_sid. Under Wine it
 * accepts a wider set of entries.
 */
#include "tests/support/this_system.h"

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string_view>

#include "platform/windows/wide_text.h"
#else
#include <fmt/format.h>

#include <system_error>
#endif

namespace corvane::testing {

#ifdef _WIN32

// The POSIX number goes unused on Windows.
std::string system_error_words(int, unsigned long windows_error) {
    return platform::system_error_text(windows_error);
}

bool under_wine() {
    // Wine's ntdll has an export of its own that Windows' lacks.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::filesystem::path path_that_isnt_unicode() { return std::wstring(L"/games/") + wchar_t{0xD800}; }

// Opening with share mode 0 fails with a sharing violation while any other handle is open, which
// gives 1. Any other failure, such as a missing file, gives 0.
int handles_on(const std::filesystem::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
    CloseHandle(handle);
    return 0;
}

// Gives "unreadable" when the DACL can't be read. Both buffers the API hands back are freed with
// LocalFree.
std::string access_entries(const std::filesystem::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return "unreadable";
    }
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                         nullptr);
    std::string entries = text != nullptr ? platform::utf8_text(text) : "";
    LocalFree(text);
    LocalFree(descriptor);
    return entries;
}

// Gives the user's SID in string form, which is the form each SDDL entry ends with.
std::string current_user_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    alignas(TOKEN_USER) char buffer[256];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::string sid = platform::utf8_text(text);
    LocalFree(text);
    return sid;
}

std::string others_can_open(const std::filesystem::path& path) {
    const std::string entries = access_entries(path);
    const std::string user = current_user_sid();
    // Protected from what the folder passes on, one entry: full access for the user.
    if (!under_wine()) return entries == "D:P(A;OICI;FA;;;" + user + ")" ? "" : entries;
    // Under Wine, the D: prefix and an optional P are taken off, and then each entry is checked in
    // turn.
    std::string_view rest = entries;
    if (!rest.starts_with("D:")) return entries;
    rest.remove_prefix(2);
    if (rest.starts_with("P")) rest.remove_prefix(1);
    if (rest.empty()) return entries;  // no entries: nobody may open it, the user neither
    while (!rest.empty()) {
        const auto end = rest.find(')');
        if (!rest.starts_with("(A;") || end == std::string_view::npos) return entries;
        // The entry is the text between the parentheses, and its SID is the field after the last
        // semicolon. For example, "D:(A;;FA;;;SY)(A;;FA;;;" + user + ")" passes, while any deny
        // entry "(D;..." returns the text.
        const std::string_view entry = rest.substr(1, end - 1);
        const std::string_view sid = entry.substr(entry.rfind(';') + 1);
        if (sid != user && sid != "SY") return entries;
        rest.remove_prefix(end + 1);
    }
    return "";
}

#else

std::string system_error_words(int posix_error, unsigned long) {
    return std::generic_category().message(posix_error);
}

bool under_wine() { return false; }

std::filesystem::path path_that_isnt_unicode() { return "/games/\xFF"; }

// Counts the entries in /proc/self/fd that point at the file's canonical path, so two open streams
// on it give 2.
int handles_on(const std::filesystem::path& path) {
    int count = 0;
    std::error_code error;
    const auto wanted = std::filesystem::canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted) ++count;
    }
    return count;
}

std::string others_can_open(const std::filesystem::path& path) {
    using std::filesystem::perms;
    // Masks the group and other bits: mode 0700 gives "", while 0644 gives "permissions 644".
    const auto others = std::filesystem::status(path).permissions() & (perms::group_all | perms::others_all);
    if (others == perms::none) return "";
    return fmt::format("permissions {:o}", static_cast<unsigned>(std::filesystem::status(path).permissions()));
}

#endif

}  // namespace corvane::testing
