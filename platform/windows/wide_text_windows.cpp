/*
 * Converts between UTF-8 and UTF-16 with the system's conversion calls and turns error codes into
 * text. Each conversion first asks for the output length, then converts into a string of exactly
 * that size. An empty input returns at once, since the calls answer zero on failure.
 */
#include "platform/windows/wide_text.h"

#include <fmt/format.h>

namespace corvane::platform {

std::wstring wide_text(std::string_view utf8) {
    if (utf8.empty()) return {};
    // Length in wide characters; with the input size passed explicitly no terminator is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string utf8_text(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string system_error_text(DWORD error) {
    // English where the system has its messages in English, else its own language.
    wchar_t* message = nullptr;
    DWORD length = 0;
    // US English first; language 0 then lets the system choose its own.
    for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
        length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, language, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
        if (length != 0) break;
    }
    std::string text;
    if (length != 0 && message != nullptr) text = utf8_text(std::wstring_view(message, length));
    // FORMAT_MESSAGE_ALLOCATE_BUFFER allocates with LocalAlloc, so LocalFree releases it.
    if (message != nullptr) LocalFree(message);
    // Strips the trailing line break, spaces and full stop: "The system cannot find the file
    // specified.\r\n" ends at "specified".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    // A code the system has no message for still gets a text, with its number.
    if (text.empty()) text = fmt::format("system error {}", error);
    return text;
}

}  // namespace corvane::platform
