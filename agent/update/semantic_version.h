// Semantic versions (semver.org 2.0.0) and their precedence, which decides
// whether a release is newer than the running program. Written by hand: the
// grammar and the ordering rules fit in one small file, and no packaged
// library does only this.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agent/base/result.h"

namespace corvane {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
    std::string build;                     // after "+"; no part of precedence

    // Precedence: build metadata is ignored, so two versions can be
    // equivalent without being equal.
    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

// Reads the whole text as a version. The error says what is wrong without
// repeating the text.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace corvane
