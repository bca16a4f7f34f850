// The start-at-login entry as a desktop entry file ("corvane.desktop" in the
// autostart folders): its text, the program its Exec line names, and whether
// it is in effect. Pure text rules; reading and writing the files is the
// platform's (platform/autostart.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// One argument of an Exec line: in double quotes, with ", `, $ and \ escaped
// by a backslash and % doubled, then escaped once more as a string value
// (so one backslash in the path is four in the file, a line feed is \n).
std::string exec_argument(std::string_view argument);

// The whole entry that starts program at login.
std::string autostart_entry_text(const std::filesystem::path& program);

// The program the entry's Exec line starts: its first argument, unquoted.
// None without an Exec line, or when it is empty or its quote isn't closed.
std::optional<std::string> registered_program(std::string_view entry_text);

// An entry is in effect unless it hides itself (Hidden=true) or the desktop's
// start-up list turned it off (X-GNOME-Autostart-enabled=false).
bool entry_enabled(std::string_view entry_text);

// The player's own entry replaces the machine-wide one of the same name: the
// one that counts is the user's when there is one.
bool autostart_in_effect(const std::optional<std::string>& user_entry, const std::optional<std::string>& machine_entry);

}  // namespace corvane
