// Programs on Windows receive one command line and split it themselves, by
// the rules of the C runtime. Quoting each argument by those rules keeps it
// one argument, whatever spaces, quotes or backslashes it holds; no shell
// ever reads the line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

std::wstring quoted_argument(const std::wstring& argument);
// The program's path, then every argument, quoted.
std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace corvane::platform
