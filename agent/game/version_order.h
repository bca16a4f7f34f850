// The order of two addon versions such as "1.2.1" and "1.10": dot-separated
// decimal numbers, the shorter list padded with zeros. Written by hand
// because it is this small.
#pragma once

#include <compare>
#include <optional>
#include <string_view>

namespace corvane {

// Nothing when either version isn't such a list: the two aren't comparable.
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b);

}  // namespace corvane
