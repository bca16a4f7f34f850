// Windows paths as text ("C:\Games\World of Warcraft"), handled the same way
// on every system: the registry and the Wine prefixes' files hold them, and
// std::filesystem reads them by the rules of the system it runs on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::win_path {

bool is_separator(char c);
// "C:\Games\" becomes "C:\Games"; a root such as "C:\" or "\" stays as it is.
std::string_view without_trailing_separators(std::string_view path);
// One "\" between the two.
std::string join(std::string_view folder, std::string_view name);
// The last component, trailing separators ignored; empty for a root.
std::string_view last_component(std::string_view path);
// The folder holding the last component; none for a root or a lone name.
std::optional<std::string> parent(std::string_view path);
// The drive letter of "X:" or "X:\…", upper-cased.
std::optional<char> drive_letter(std::string_view path);

}  // namespace corvane::win_path
