/*
 * Builds and reads the desktop entry text that starts the program at login. entry_value finds a
 * key's raw value in the [Desktop Entry] group, and unescape_string undoes the string-value
 * escapes. registered_program parses the first Exec argument back out, undoing what exec_argument
 * writes. entry_enabled and autostart_in_effect decide from Hidden and X-GNOME-Autostart-enabled
 * whether an entry applies.
 */
#include "agent/autostart/autostart_entry.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane {

namespace {

// The value of key in the [Desktop Entry] group, as written (escapes kept).
std::optional<std::string> entry_value(std::string_view text, std::string_view key) {
    bool in_group = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A trailing carriage return is dropped, so CRLF files parse like LF ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Every group header switches the group, so keys in other groups are ignored and a later
        // [Desktop Entry] group is searched too.
        if (line.starts_with('[')) {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_group || !line.starts_with(key)) continue;
        std::string_view rest = trim(line.substr(key.size()));
        // Requiring '=' after the trimmed key rejects keys that merely begin with it, such as
        // "ExecX=", while allowing spaces around '='. The first match wins.
        if (!rest.starts_with('=')) continue;
        return std::string(trim(rest.substr(1)));
    }
    return std::nullopt;
}

// A string value's escapes undone: \s \n \t \r \\.
std::string unescape_string(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone trailing backslash is kept; an unknown escape keeps both characters.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += value[i]; break;
        }
    }
    return out;
}

bool is_true(const std::optional<std::string>& value) { return value && to_lower_ascii(*value) == "true"; }
bool is_false(const std::optional<std::string>& value) { return value && to_lower_ascii(*value) == "false"; }

}  // namespace

std::string exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // Example: a"b%c becomes "a\"b%%c" inside the quotes, then each backslash is doubled as a
        // string value, giving "a\\"b%%c".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c; break;
        }
    }
    return value;
}

std::string autostart_entry_text(const std::filesystem::path& program) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Corvane\n"
        "Comment=Uploads your World of Warcraft combat log to Corvane while you play\n"
        "Exec={}\n"
        "Icon=corvane\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        exec_argument(program.string()));
}

std::optional<std::string> registered_program(std::string_view entry_text) {
    const auto exec = entry_value(entry_text, "Exec");
    if (!exec) return std::nullopt;
    const std::string line = unescape_string(*exec);
    if (line.empty()) return std::nullopt;
    if (line.front() != '"') {
        // Unquoted: the program runs to the first space, with %% turned back into %.
        std::string program = line.substr(0, line.find(' '));
        std::string unpercent;
        for (std::size_t i = 0; i < program.size(); ++i) {
            unpercent += program[i];
            if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') ++i;
        }
        return unpercent.empty() ? std::nullopt : std::optional(unpercent);
    }
    std::string program;
    // Quoted: a backslash takes the next character as it is and %% becomes %. The closing quote
    // ends the program, and reaching the end of the line without one gives none.
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return program.empty() ? std::nullopt : std::optional(program);
        if (c == '\\' && i + 1 < line.size()) {
            program += line[++i];
        } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            program += line[++i];
        } else {
            program += c;
        }
    }
    return std::nullopt;
}

bool entry_enabled(std::string_view entry_text) {
    // Values compare without regard to ASCII case. A missing key is neither true nor false, so an
    // entry without these keys is enabled.
    return !is_true(entry_value(entry_text, "Hidden")) && !is_false(entry_value(entry_text, "X-GNOME-Autostart-enabled"));
}

bool autostart_in_effect(const std::optional<std::string>& user_entry, const std::optional<std::string>& machine_entry) {
    // A user entry decides alone, even when it disables and the machine-wide one enables.
    if (user_entry) return entry_enabled(*user_entry);
    return machine_entry && entry_enabled(*machine_entry);
}

}  // namespace corvane
