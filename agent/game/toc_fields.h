// The "## Key: value" fields of an addon's .toc file, read the way the
// installer and the set-up check both need: on the built-in .toc and on
// whatever is installed in the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The value of the first "##" line whose key equals key without regard to
// ASCII case, trimmed; nothing when no line names it. Lines end at LF, with
// a CR before it dropped.
std::optional<std::string> toc_field(std::string_view toc_text, std::string_view key);

// The numbers of an "Interface" field such as "120007, 120100"; parts that
// aren't numbers are passed over.
std::vector<std::uint32_t> toc_interface_numbers(std::string_view field);

}  // namespace corvane
