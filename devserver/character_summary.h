// What the dashboard shows of an account file the agent sent: each character
// of the addon's CorvaneDB table with its item level, Great Vault and keystone.
// Anything missing or of another shape is shown as unknown, never a failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/base/result.h"

namespace corvane::devserver {

struct CharacterSummary {
    std::string name;
    std::string realm;
    std::string class_name;
    std::optional<int> level;
    std::optional<double> item_level;  // the average over the gear worn, shirt and tabard aside
    std::string vault;                 // "3 of 9 slots unlocked", or empty
    std::string keystone;              // "+12 (map 503)", or empty
    int runs_this_week = 0;
    bool operator==(const CharacterSummary&) const = default;
};

// The characters in a SavedVariables file's CorvaneDB, by name and realm; an
// error when the file isn't one the reader can read, or holds no CorvaneDB table.
Result<std::vector<CharacterSummary>> summarize_characters(std::string_view saved_variables);

}  // namespace corvane::devserver
