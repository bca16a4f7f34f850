/*
 * Pure string and byte rules for the registry's start-at-login values; each function depends only
 * on its argument and touches no registry.
 */
#include "agent/autostart/registry_entry.h"

#include <algorithm>

#include "agent/base/text.h"

namespace corvane {

std::string run_value_text(std::string_view program) { return "\"" + std::string(program) + "\" "; }

std::optional<std::string> program_of_run_value(std::string_view value) {
    const std::string_view trimmed = trim(value);
    if (!trimmed.starts_with('"')) {
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    const std::size_t closing = trimmed.find('"', 1);
    // A first quote at 1 means nothing between the quotes, so "\"\"" names no program; "\"C:\\a
    // b.exe\" " gives C:\a b.exe.
    if (closing == std::string_view::npos || closing == 1) return std::nullopt;
    return std::string(trimmed.substr(1, closing - 1));
}

std::vector<std::uint8_t> startup_approved_on() {
    std::vector<std::uint8_t> value(12, 0);
    value[0] = 0x02;
    return value;
}

bool startup_approved(const std::optional<std::vector<std::uint8_t>>& value) {
    // Short or missing values count as on, so only a full 8-byte tail can switch the entry off.
    if (!value || value->size() < 8) return true;
    return std::all_of(value->end() - 8, value->end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace corvane
