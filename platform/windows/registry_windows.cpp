// Keys are read in the registry's 64-bit view whatever this program's build,
// so a key is found where its name says: under "SOFTWARE\WOW6432Node\…" for
// what 32-bit installers wrote, under "SOFTWARE\…" for 64-bit ones.
#include "platform/registry.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace corvane::platform {

bool has_registry() { return true; }

std::optional<std::string> read_machine_text(std::string_view key, std::string_view value_name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide_text(key).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring name = wide_text(value_name);
    // Text values only; RegGetValueW ends them with a null even when the stored value has none.
    const DWORD text_only = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::optional<std::string> text;
    DWORD size = 0;
    if (RegGetValueW(opened, nullptr, name.c_str(), text_only, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(opened, nullptr, name.c_str(), text_only, nullptr, value.data(), &size) == ERROR_SUCCESS) {
            value.resize(wcsnlen(value.c_str(), value.size()));
            text = utf8_text(value);
        }
    }
    RegCloseKey(opened);
    return text;
}

}  // namespace corvane::platform
