// The update preferences, kept as updates.json in the ConfigFolder: whether
// updates install by themselves, the version an installer was started for
// (so the next start can tell whether it took), and a version that didn't
// take (never installed by itself again). Read and written by the owner of
// the update state only; written whole under a temporary name and renamed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agent/base/result.h"
#include "agent/config/config_folders.h"

namespace corvane {

struct Prefs {
    bool automatic = true;
    std::optional<std::string> installing;
    std::optional<std::string> failed;
    bool operator==(const Prefs&) const = default;
};

// No file gives the defaults; a file that can't be read or parsed is an error.
Result<Prefs> read_prefs(const ConfigFolder& folder);
Status write_prefs(const ConfigFolder& folder, const Prefs& prefs);

std::filesystem::path prefs_path(const std::filesystem::path& config_folder);

}  // namespace corvane
