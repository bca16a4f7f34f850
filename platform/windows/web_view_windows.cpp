// WebView2's loader is a small DLL shipped beside the program; the runtime
// itself is installed system-wide (or not). Only the loader's version query
// is used here, declared from its documented signature:
//   HRESULT GetAvailableCoreWebView2BrowserVersionString(
//       PCWSTR browserExecutableFolder, LPWSTR* versionInfo);
// With no browser folder it looks for an installed runtime. The string it
// returns is the caller's, freed with CoTaskMemFree. A missing runtime is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) from current loaders, and success
// with no string from older ones.
#include "platform/web_view.h"

#include <windows.h>

#include <fmt/format.h>
#include <objbase.h>

#include <memory>

#include "platform/windows/wide_text.h"

namespace corvane::platform {

const WebViewWords& web_view_words() {
    static const WebViewWords words{"WebView2", "Microsoft Edge WebView2",
                                    "https://developer.microsoft.com/microsoft-edge/webview2/", ""};
    return words;
}

namespace {

constexpr const wchar_t* loader_name = L"WebView2Loader.dll";
constexpr const char* version_query_name = "GetAvailableCoreWebView2BrowserVersionString";
using VersionQuery = HRESULT(WINAPI*)(const wchar_t* browser_folder, wchar_t** version);

struct FreeModule {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct FreeTaskMemory {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// A failure that wraps a system error is said in that error's words.
std::string hresult_text(HRESULT result) {
    const DWORD code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<DWORD>(result);
    return fmt::format("{} (0x{:08X})", system_error_text(code), static_cast<unsigned long>(result));
}

}  // namespace

Result<std::optional<std::string>> installed_web_view_version(const std::filesystem::path& program_folder) {
    const auto loader_path = program_folder / loader_name;
    const DWORD attributes = GetFileAttributesW(loader_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::optional<std::string>{};
    }
    // The loader's own imports come from the system's folder, never from the
    // current folder or PATH.
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule> loader(
        LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!loader) return fail_text(fmt::format("can't load WebView2's loader: {}", system_error_text(GetLastError())));
    const FARPROC found = GetProcAddress(loader.get(), version_query_name);
    if (!found) return fail_text("WebView2's loader has no version query");
    // Through void (*)(), the one cast between function types the compiler takes as meant.
    const auto query = reinterpret_cast<VersionQuery>(reinterpret_cast<void (*)()>(found));

    wchar_t* answer = nullptr;
    const HRESULT result = query(nullptr, &answer);
    const std::unique_ptr<wchar_t, FreeTaskMemory> version(answer);
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return std::optional<std::string>{};
    if (FAILED(result)) return fail_text(fmt::format("WebView2's loader failed: {}", hresult_text(result)));
    if (!version) return std::optional<std::string>{};
    return std::optional<std::string>(utf8_text(version.get()));
}

}  // namespace corvane::platform
