/*
 * Pulls one "##" field's value out of .toc text, and splits an Interface value into numbers.
 * toc_field finds the value, and toc_interface_numbers takes that value apart.
 */
#include "agent/game/toc_fields.h"

#include <charconv>

#include "agent/base/text.h"

namespace corvane {

std::optional<std::string> toc_field(std::string_view toc_text, std::string_view key) {
    const std::string wanted = to_lower_ascii(key);
    while (!toc_text.empty()) {
        const size_t end = toc_text.find('\n');
        std::string_view line = toc_text.substr(0, end);
        // When no LF is left, the rest becomes empty, so the last line is still read and then the
        // loop ends.
        toc_text = end == std::string_view::npos ? std::string_view() : toc_text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("##")) continue;
        line.remove_prefix(2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Both sides are lower-cased and the key is trimmed, so "## interface : 120007" matches
        // the key "Interface" and gives "120007".
        if (to_lower_ascii(trim(line.substr(0, colon))) == wanted) return std::string(trim(line.substr(colon + 1)));
    }
    return std::nullopt;
}

std::vector<std::uint32_t> toc_interface_numbers(std::string_view field) {
    std::vector<std::uint32_t> numbers;
    for (;;) {
        const size_t comma = field.find(',');
        const std::string_view part = trim(field.substr(0, comma));
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        // Each comma part must be all digits once trimmed. "120007, x, 99999999999" yields only
        // 120007, because from_chars reports an error when the last part overflows uint32.
        if (!part.empty() && error == std::errc() && end == part.data() + part.size()) numbers.push_back(number);
        if (comma == std::string_view::npos) break;
        field.remove_prefix(comma + 1);
    }
    return numbers;
}

}  // namespace corvane
