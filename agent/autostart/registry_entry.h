// The start-at-login entry as Windows keeps it in the registry: the Run
// value's text, the program it names, and the start-up list's switch in the
// StartupApproved value. Pure rules; reading and writing the values is
// agent/autostart/autostart_registry.h's, through platform/registry.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Where the entry lives, under the machine's root and under the user's.
inline constexpr const char* run_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* startup_approved_key =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr const char* run_value_name = "Corvane";

// The Run value for program (UTF-8): the path in double quotes and one space,
// the empty argument list after it.
std::string run_value_text(std::string_view program);

// The program a Run value starts: the value trimmed; up to the next double
// quote when it starts with one (none when that is empty or never closed);
// else the whole trimmed value (none when that is empty).
std::optional<std::string> program_of_run_value(std::string_view value);

// The StartupApproved value that says "on": 02 and eleven zero bytes.
std::vector<std::uint8_t> startup_approved_on();

// Whether a StartupApproved value lets the entry start: a missing one, one
// shorter than 8 bytes, or one whose last 8 bytes are zero. The start-up
// list writes a non-zero time there when the player switches it off.
bool startup_approved(const std::optional<std::vector<std::uint8_t>>& value);

}  // namespace corvane
