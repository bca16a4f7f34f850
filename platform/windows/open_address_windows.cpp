// ShellExecuteW hands the address to the user's default browser. Callers
// only pass http(s) addresses: anything else could name a program to run.
#include "platform/open_address.h"

#include <windows.h>

#include <fmt/format.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace corvane::platform {

Status open_address(const std::string& address) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide_text(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values up to 32 are errors; GetLastError has the system's reason.
    if (result <= 32) return fail_text(fmt::format("can't open the browser: {}", system_error_text(GetLastError())));
    return {};
}

}  // namespace corvane::platform
