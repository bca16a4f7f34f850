/*
 * Orders two dotted version strings. parse_version turns each into a list of 64-bit numbers, and
 * compare_versions pads both lists to one length and compares them element by element.
 */
#include "agent/game/version_order.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace corvane {

namespace {

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    for (;;) {
        const size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // An empty part, as in "1..2", "1." or "", makes the whole version unreadable.
        if (part.empty()) return std::nullopt;
        std::uint64_t number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Stops before number * 10 + digit would pass the uint64 maximum, so an over-long part
            // makes the version unreadable instead of wrapping.
            if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
            number = number * 10 + digit;
        }
        numbers.push_back(number);
        if (dot == std::string_view::npos) return numbers;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b) {
    auto left = parse_version(a);
    auto right = parse_version(b);
    if (!left || !right) return std::nullopt;
    const size_t length = std::max(left->size(), right->size());
    // Padding makes "1.2" and "1.2.0" equal. "1.10" against "1.2.1" compares 10 with 2 and comes
    // out greater.
    left->resize(length, 0);
    right->resize(length, 0);
    return *left <=> *right;
}

}  // namespace corvane
