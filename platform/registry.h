// The system's registry: the text values an installer leaves under
// HKEY_LOCAL_MACHINE, and the values a program keeps for itself (starting at
// login). Keys are named as stored, "SOFTWARE\\…" with backslashes between
// their parts, under one of two roots. Only Windows has a registry: on Linux
// each Wine prefix keeps its own as a file, which the agent's Wine search
// reads itself, and every call here says plainly what it does without one.
// Any thread; each call opens and closes what it uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/base/result.h"

namespace corvane::platform {

// Whether this system has a registry of its own.
bool has_registry();

// Where a key is: the machine's, shared by every user (HKEY_LOCAL_MACHINE),
// or the current user's own (HKEY_CURRENT_USER).
enum class RegistryRoot { Machine, User };

// A text value as it is stored (an expandable one unexpanded). Nothing when
// the key or the value is missing; an error when it can't be read or isn't
// text. Linux: always nothing.
Result<std::optional<std::string>> read_registry_text(RegistryRoot root, std::string_view key,
                                                      std::string_view value_name);

// A value's stored bytes, whatever its type. Nothing when the key or the
// value is missing; an error when it can't be read. Linux: always nothing.
Result<std::optional<std::vector<std::uint8_t>>> read_registry_bytes(RegistryRoot root, std::string_view key,
                                                                     std::string_view value_name);

// What a value is written as: text (REG_SZ) or bytes (REG_BINARY).
using RegistryValue = std::variant<std::string, std::vector<std::uint8_t>>;

// Whether a write makes the key when it is missing, or leaves the value unwritten.
enum class MissingKey { Create, Skip };

// Writes a value, replacing one of that name. True when written, false when
// the key is missing and missing_key is Skip. Linux: always an error.
Result<bool> write_registry_value(RegistryRoot root, std::string_view key, std::string_view value_name,
                                  const RegistryValue& value, MissingKey missing_key);

namespace registry_removal {
struct Removed {};
// The key or the value wasn't there.
struct Missing {};
// The system refused for lack of access rights (a machine-wide value, for a
// user who isn't an administrator); the error says so in its words.
struct Refused {
    Error error;
};
}  // namespace registry_removal
// Or the error of any other failure. Linux: always Missing, as nothing is there.
using RegistryRemoval =
    std::variant<registry_removal::Removed, registry_removal::Missing, registry_removal::Refused, Error>;

RegistryRemoval remove_registry_value(RegistryRoot root, std::string_view key, std::string_view value_name);

// read_registry_text under the machine's root, where anything but text is
// nothing: the game's install paths, which are either there or not.
std::optional<std::string> read_machine_text(std::string_view key, std::string_view value_name);

}  // namespace corvane::platform
