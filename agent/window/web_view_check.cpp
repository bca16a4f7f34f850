/*
 * Decides from the version query's result and the platform's words whether the web view can be
 * used. A failed query, a blank answer, or a minimum that the answer fails all give an unusable
 * check with a reason. An answer fails the minimum when it isn't dotted decimal or is below it.
 * Otherwise the check is usable and holds the short name and the version text.
 */
#include "agent/window/web_view_check.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <vector>

#include "agent/base/text.h"

namespace corvane {

namespace {

// Dotted decimal numbers ("2.50.6"); anything else is not a version.
std::optional<std::vector<unsigned>> numbers_of(std::string_view text) {
    // Reads one number at a time with std::from_chars, which rejects signs, spaces, empty fields
    // and values too big for unsigned. For example, "2.50.6" gives {2, 50, 6}, while "2..6", "2."
    // and "2.x" give no version.
    std::vector<unsigned> numbers;
    while (true) {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end == text.data()) return std::nullopt;
        numbers.push_back(number);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty()) return numbers;
        if (text.front() != '.') return std::nullopt;
        text.remove_prefix(1);
    }
}

// The check's second field is the sentence for the menu, and the third is the bare reason.
WebViewCheck missing(const platform::WebViewWords& words, const std::string& why) {
    return {false, fmt::format("no {} ({}): the menu keeps the settings, and offers {}'s download page",
                               words.short_name, why, words.short_name),
            why};
}

}  // namespace

WebViewCheck check_web_view(const Result<std::optional<std::string>>& version, const platform::WebViewWords& words) {
    if (!version) return missing(words, version.error().text);
    // value_or("") treats an absent version like a blank one, so the empty check after trimming
    // catches both.
    const std::string text(trim(version->value_or("")));
    if (text.empty()) return missing(words, "no version");
    const std::string_view minimum = words.minimum_version;
    if (!minimum.empty()) {
        const auto numbers = numbers_of(text);
        if (!numbers) return missing(words, "an answer that isn't a version");
        // The vectors compare number by number, lexicographically. So "2.50.6" is above "2.9"
        // because 50 > 9, and a shorter prefix counts as lower: "2.50" is below "2.50.0".
        if (*numbers < *numbers_of(minimum)) {
            return missing(words, fmt::format("{} is older than {}", text, minimum));
        }
    }
    return {true, fmt::format("{} {}", words.short_name, text)};
}

}  // namespace corvane
