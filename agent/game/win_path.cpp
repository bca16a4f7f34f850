/*
 * Handles Windows paths as plain text. root_length decides how much of a path is its root, and the
 * trimming, last-component and parent operations all stop at that root, so they never cut into
 * "C:\" or "\".
 */
#include "agent/game/win_path.h"

namespace corvane::win_path {

namespace {

// The length of the root: "C:\" (3), "C:" (2), "\" (1), or 0 for a relative path.
std::size_t root_length(std::string_view path) {
    // A separator after "C:" counts as part of the root, while "C:Games" has a root of two.
    if (drive_letter(path)) return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
    return !path.empty() && is_separator(path.front()) ? 1 : 0;
}

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::optional<char> drive_letter(std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return std::nullopt;
    const char letter = path[0];
    if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z') return letter;
    return std::nullopt;
}

std::string_view without_trailing_separators(std::string_view path) {
    const std::size_t root = root_length(path);
    while (path.size() > root && is_separator(path.back())) path.remove_suffix(1);
    return path;
}

std::string join(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // A bare drive such as "D:" gets no separator, so joining "D:" and "x" gives "D:x".
    if (!joined.empty() && !is_separator(joined.back()) && !(joined.size() == 2 && drive_letter(joined))) {
        joined += '\\';
    }
    while (!name.empty() && is_separator(name.front())) name.remove_prefix(1);
    joined += name;
    return joined;
}

std::string_view last_component(std::string_view path) {
    path = without_trailing_separators(path);
    const std::size_t root = root_length(path);
    if (path.size() == root) return {};
    std::size_t start = path.size();
    while (start > root && !is_separator(path[start - 1])) --start;
    return path.substr(start);
}

std::optional<std::string> parent(std::string_view path) {
    path = without_trailing_separators(path);
    const std::size_t root = root_length(path);
    if (path.size() == root) return std::nullopt;
    std::size_t end = path.size();
    while (end > root && !is_separator(path[end - 1])) --end;
    // end reaching zero means there was neither a separator nor a root, as in "Games". For
    // "C:\Games", end stops at 3 and the parent is "C:\".
    if (end == 0) return std::nullopt;  // a lone name
    return std::string(without_trailing_separators(path.substr(0, end)));
}

}  // namespace corvane::win_path
