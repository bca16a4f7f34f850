// The Windows side speaks UTF-16 to the system and UTF-8 to the rest of the
// program: every text crosses here, and every error the system reports is
// said in its own words through system_error_text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace corvane::platform {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);
// The system's sentence for an error code, without its closing full stop.
std::string system_error_text(DWORD error);

}  // namespace corvane::platform
