/*
 * Quotes arguments so that the C runtime's splitting gives each one back intact, and joins the
 * program and its arguments with spaces.
 */
#include "platform/windows/command_line.h"

#include "platform/windows/wide_text.h"

namespace corvane::platform {

std::wstring quoted_argument(const std::wstring& argument) {
    // An argument with no space, tab, newline, vertical tab or quote goes as it is; an empty one
    // still gets quotes, so it stays an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    for (auto at = argument.begin();; ++at) {
        std::size_t backslashes = 0;
        while (at != argument.end() && *at == L'\\') {
            ++at;
            ++backslashes;
        }
        if (at == argument.end()) {
            // Doubled, so that the closing quote stays a quote.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*at == L'"') {
            // Backslashes before a quote are doubled, and one more escapes the quote: a\"b becomes
            // "a\\\"b".
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            // Backslashes before any other character are read literally, so they stay as they are.
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(*at);
    }
    quoted.push_back(L'"');
    return quoted;
}

std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::wstring line = quoted_argument(program.native());
    for (const auto& argument : arguments) line += L" " + quoted_argument(wide_text(argument));
    return line;
}

}  // namespace corvane::platform
