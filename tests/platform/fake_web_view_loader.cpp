// A stand-in for WebView2's loader (WebView2Loader.dll), for the web view
// check's tests on Windows: it exports the loader's version query, with the
// documented signature, and answers what CORVANE_FAKE_WEB_VIEW_ANSWER says:
//   "version TEXT"               success, with TEXT as a string the caller frees with CoTaskMemFree
//   "no runtime"                 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as current loaders say it
//   "success without a version"  success and no string, as older loaders say it
//   "denied"                     E_ACCESSDENIED
// Asked about a browser folder (the check asks about none), or told anything
// else, it fails with E_INVALIDARG.
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <string_view>

extern "C" __declspec(dllexport) HRESULT WINAPI
    GetAvailableCoreWebView2BrowserVersionString(const wchar_t* browser_folder, wchar_t** version) {
    if (version == nullptr) return E_POINTER;
    *version = nullptr;
    if (browser_folder != nullptr) return E_INVALIDARG;
    wchar_t said[256];
    const DWORD length = GetEnvironmentVariableW(L"CORVANE_FAKE_WEB_VIEW_ANSWER", said, 256);
    if (length == 0 || length >= 256) return E_INVALIDARG;
    const std::wstring_view answer(said, length);
    if (answer == L"no runtime") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (answer == L"success without a version") return S_OK;
    if (answer == L"denied") return E_ACCESSDENIED;
    constexpr std::wstring_view prefix = L"version ";
    if (!answer.starts_with(prefix)) return E_INVALIDARG;
    const std::wstring_view text = answer.substr(prefix.size());
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    *version = copy;
    return S_OK;
}
