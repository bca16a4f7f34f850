/*
 * Parses semantic version strings and orders them. Parsing first splits off the "+" build
 * metadata, then the "-" pre-release, then checks exactly three numeric parts. Ordering compares
 * major, minor and patch numerically, then the pre-release identifiers; build metadata is stored
 * but never compared.
 */
#include "agent/update/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace corvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// Empty input gives one empty part, and "1..2" gives an empty middle part. Callers reject empty
// parts.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

Result<std::uint64_t> numeric_part(std::string_view text, const char* which) {
    if (text.empty() || !all_digits(text)) return fail_text(std::string("the ") + which + " number is missing or not a number");
    // A lone "0" passes, but "01" is refused.
    if (text.size() > 1 && text.front() == '0') return fail_text(std::string("the ") + which + " number has a leading zero");
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits makes from_chars report out of range.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return fail_text(std::string("the ") + which + " number is too large");
    }
    return value;
}

// Checks dot-separated identifiers; numeric ones may not have leading zeros
// in a pre-release, but may in build metadata.
Result<std::vector<std::string>> identifiers(std::string_view text, const char* which, bool numbers_checked) {
    std::vector<std::string> out;
    for (const auto part : split_dots(text)) {
        if (part.empty()) return fail_text(std::string("the ") + which + " has an empty identifier");
        if (!std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return fail_text(std::string("the ") + which + " holds a character other than letters, digits and hyphens");
        }
        // Only all-digit identifiers are checked for leading zeros, so "0a" passes while "01"
        // fails.
        if (numbers_checked && part.size() > 1 && part.front() == '0' && all_digits(part)) {
            return fail_text(std::string("the ") + which + " has a number with a leading zero");
        }
        out.emplace_back(part);
    }
    return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) {
        // Without leading zeros, a longer number is a larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below an alphanumeric one, so "1" comes before "alpha".
    if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto order = major <=> other.major; order != 0) return order;
    if (auto order = minor <=> other.minor; order != 0) return order;
    if (auto order = patch <=> other.patch; order != 0) return order;
    // A release ranks above any of its pre-releases.
    if (pre_release.empty() || other.pre_release.empty()) return pre_release.empty() <=> other.pre_release.empty();
    const std::size_t common = std::min(pre_release.size(), other.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto order = compare_identifier(pre_release[i], other.pre_release[i]); order != 0) return order;
    }
    // When all shared identifiers are equal, the longer list ranks higher: 1.0.0-alpha comes
    // before 1.0.0-alpha.1.
    return pre_release.size() <=> other.pre_release.size();
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    if (text.empty()) return fail_text("it is empty");
    SemanticVersion version;
    std::string_view core = text;
    // The build metadata is split off first, so a hyphen inside it is not taken as the start of a
    // pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        auto build = identifiers(core.substr(plus + 1), "build metadata", false);
        if (!build) return fail(build.error());
        // The build metadata is only validated; it is kept as its raw text, and the identifier
        // list is discarded.
        version.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
    }
    if (const auto hyphen = core.find('-'); hyphen != std::string_view::npos) {
        auto pre = identifiers(core.substr(hyphen + 1), "pre-release", true);
        if (!pre) return fail(pre.error());
        version.pre_release = std::move(pre.value());
        core = core.substr(0, hyphen);
    }
    const auto numbers = split_dots(core);
    if (numbers.size() != 3) return fail_text("it doesn't have three numbers separated by dots");
    const char* names[] = {"major", "minor", "patch"};
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = numeric_part(numbers[i], names[i]);
        if (!number) return fail(number.error());
        *fields[i] = *number;
    }
    return version;
}

}  // namespace corvane
