// Environment variables are read as UTF-16 and given out as UTF-8; the
// per-user folders are the shell's known folders, wherever the user or an
// administrator has moved them.
#include "platform/environment.h"

#include <shlobj.h>

#include "platform/windows/wide_text.h"

namespace corvane::platform {

const EnvLookup& real_environment() {
    static const EnvLookup lookup = [](const std::string& name) -> std::optional<std::string> {
        const std::wstring wide_name = wide_text(name);
        std::wstring value(256, L'\0');
        for (;;) {
            SetLastError(ERROR_SUCCESS);
            const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
            if (length == 0) {
                if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
                return std::string();
            }
            if (length < value.size()) {
                value.resize(length);
                return utf8_text(value);
            }
            value.resize(length);
        }
    };
    return lookup;
}

std::optional<std::filesystem::path> known_folder(KnownFolder folder, const EnvLookup&) {
    const KNOWNFOLDERID& id = folder == KnownFolder::LocalAppData ? FOLDERID_LocalAppData : FOLDERID_RoamingAppData;
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::filesystem::path> found;
    if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') found = std::filesystem::path(path);
    CoTaskMemFree(path);
    return found;
}

}  // namespace corvane::platform
