// The names a log goes up under in a session: its file name for the whole
// log; ".r{N}" inserted for the whole log again after the processor's copy
// turned out unusable; ".f{from}-{prefix}" inserted for a log followed from
// byte `from` with a first line of `prefix` bytes ahead of it. The insertion
// goes before ".txt", or at the end of a name without it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane {

// The largest `from` and `prefix` an ".f" name read back may carry.
inline constexpr std::uint64_t largest_followed_from = 1ULL << 40;
inline constexpr std::uint64_t largest_first_line = 4096;

std::string restarted_name(std::string_view file_name, std::uint64_t number);
std::string followed_name(std::string_view file_name, std::uint64_t from, std::uint64_t prefix);

// The name without an ".r" or ".f" insertion that reads back exactly; a name
// without one is its own base.
std::string base_name(std::string_view name);

// The smallest ".r" name, from 2 up, that isn't in use.
std::string fresh_restarted_name(std::string_view file_name, const std::set<std::string>& in_use);

// How a name found at the processor relates to the name looked for.
struct NameMatch {
    enum class Form { Same, Restarted, Followed };
    Form form = Form::Same;
    std::uint64_t number = 0;  // Restarted: N, 2 or more
    std::uint64_t from = 0;    // Followed
    std::uint64_t prefix = 0;  // Followed: 1 to 4096
    bool operator==(const NameMatch&) const = default;
};

// The `from` and `prefix` of a name that ends in an ".f" insertion (before
// ".txt", or at its end) that reads back exactly.
struct FollowedParts {
    std::uint64_t from = 0;
    std::uint64_t prefix = 0;
    bool operator==(const FollowedParts&) const = default;
};
std::optional<FollowedParts> read_followed(std::string_view name);

// Whether found is looked_for itself, or looked_for with an ".r" or ".f"
// insertion that reads back exactly (the numbers in range, and the name
// written from them is the name found).
std::optional<NameMatch> match_name(std::string_view found, std::string_view looked_for);

}  // namespace corvane
