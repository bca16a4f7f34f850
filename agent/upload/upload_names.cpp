/*
 * Builds and reads the names logs go up under. A marker is inserted before a ".txt" ending, or at
 * the end when there is none: ".r{number}" for a restarted log, ".f{from}-{prefix}" for one
 * followed from the middle. For example, "Log.txt" followed from 500 with a 12-byte first line
 * becomes "Log.f500-12.txt". match_name recognizes these forms against a looked-for name, and
 * base_name strips one marker.
 */
#include "agent/upload/upload_names.h"

#include <fmt/format.h>

#include <charconv>

namespace corvane {

namespace {

constexpr std::string_view text_ending = ".txt";

struct NameParts {
    std::string_view stem;
    std::string_view ending;  // ".txt" or nothing
};

NameParts parts_of(std::string_view name) {
    // Only a lower-case ".txt" counts as the ending; any other suffix stays in the stem.
    if (name.ends_with(text_ending)) return {name.substr(0, name.size() - text_ending.size()), text_ending};
    return {name, {}};
}

std::string inserted(std::string_view file_name, std::string_view insertion) {
    const auto parts = parts_of(file_name);
    return fmt::format("{}{}{}", parts.stem, insertion, parts.ending);
}

// A decimal number with no sign and no leading zero, as fmt writes it.
std::optional<std::uint64_t> read_number(std::string_view text) {
    // "0" passes but "07" is refused, so only a name written by fmt is read back.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters or a value beyond 64 bits make the whole number invalid.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "{from}-{prefix}", each in range and written as fmt writes it.
std::optional<FollowedParts> read_followed_numbers(std::string_view numbers) {
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto from = read_number(numbers.substr(0, dash));
    const auto prefix = read_number(numbers.substr(dash + 1));
    // A zero prefix is refused, since a followed log always has a first line sent ahead of it.
    if (!from || !prefix || *from > largest_followed_from || *prefix < 1 || *prefix > largest_first_line) {
        return std::nullopt;
    }
    return FollowedParts{*from, *prefix};
}

}  // namespace

std::string restarted_name(std::string_view file_name, std::uint64_t number) {
    return inserted(file_name, fmt::format(".r{}", number));
}

std::string followed_name(std::string_view file_name, std::uint64_t from, std::uint64_t prefix) {
    return inserted(file_name, fmt::format(".f{}-{}", from, prefix));
}

std::string base_name(std::string_view name) {
    const auto parts = parts_of(name);
    const auto dot = parts.stem.rfind('.');
    // A stem with no dot has no marker to strip.
    if (dot == std::string_view::npos) return std::string(name);
    const auto base = fmt::format("{}{}", parts.stem.substr(0, dot), parts.ending);
    // The shorter name is used only when the full name is one of its valid forms; "Log.old.txt",
    // for example, stays as it is.
    return match_name(name, base) ? base : std::string(name);
}

std::string fresh_restarted_name(std::string_view file_name, const std::set<std::string>& in_use) {
    // Numbering starts at 2, matching match_name, which refuses ".r0" and ".r1".
    for (std::uint64_t number = 2;; ++number) {
        auto name = restarted_name(file_name, number);
        if (!in_use.contains(name)) return name;
    }
}

std::optional<NameMatch> match_name(std::string_view found, std::string_view looked_for) {
    if (found == looked_for) return NameMatch{};
    const auto parts = parts_of(looked_for);
    // The found name must be strictly longer, so the marker between stem and ending is never
    // empty.
    if (found.size() <= parts.stem.size() + parts.ending.size() || !found.starts_with(parts.stem) ||
        !found.ends_with(parts.ending)) {
        return std::nullopt;
    }
    const auto insertion = found.substr(parts.stem.size(), found.size() - parts.stem.size() - parts.ending.size());
    if (insertion.starts_with(".r")) {
        const auto number = read_number(insertion.substr(2));
        if (!number || *number < 2) return std::nullopt;
        return NameMatch{NameMatch::Form::Restarted, *number, 0, 0};
    }
    if (insertion.starts_with(".f")) {
        const auto parts = read_followed_numbers(insertion.substr(2));
        if (!parts) return std::nullopt;
        return NameMatch{NameMatch::Form::Followed, 0, parts->from, parts->prefix};
    }
    return std::nullopt;
}

std::optional<FollowedParts> read_followed(std::string_view name) {
    const auto stem = parts_of(name).stem;
    // The last ".f" in the stem is taken, without checking what comes before it.
    const auto at = stem.rfind(".f");
    if (at == std::string_view::npos) return std::nullopt;
    return read_followed_numbers(stem.substr(at + 2));
}

}  // namespace corvane
