// The system's registry, read for the text values an installer leaves under
// HKEY_LOCAL_MACHINE. Only Windows has one; on Linux each Wine prefix keeps
// its own as a file, which the agent's Wine search reads itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// Whether this system has a registry of its own.
bool has_registry();

// A text value under HKEY_LOCAL_MACHINE as it is stored (key "SOFTWARE\\…",
// backslashes between its parts). Nothing when the key or the value is
// missing, unreadable or not text, and always nothing without a registry.
std::optional<std::string> read_machine_text(std::string_view key, std::string_view value_name);

}  // namespace corvane::platform
