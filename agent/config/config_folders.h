// Where the agent keeps its files: the ConfigFolder (settings and state files,
// on this machine) and the CredentialsFolder (sign-in files, following the
// user). CORVANE_CONFIG_DIR moves both to one folder, for development runs
// and tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace corvane {

inline constexpr const char* config_dir_variable = "CORVANE_CONFIG_DIR";

// Absent when the system has no such folder for this run; every operation
// that needs it then fails with no_config_folder_text().
struct ConfigFolder {
    std::optional<std::filesystem::path> location;
    bool operator==(const ConfigFolder&) const = default;
};

struct CredentialsFolder {
    std::optional<std::filesystem::path> location;
    bool operator==(const CredentialsFolder&) const = default;
};

// CORVANE_CONFIG_DIR when it is set and not empty.
std::optional<std::string> config_dir_override(const platform::EnvLookup& env);

ConfigFolder resolve_config_folder(const platform::EnvLookup& env);
CredentialsFolder resolve_credentials_folder(const platform::EnvLookup& env);

// "no config folder on this system: set CORVANE_CONFIG_DIR"
std::string no_config_folder_text();

// The folder for the log files: "logs" inside the ConfigFolder.
std::optional<std::filesystem::path> log_folder(const ConfigFolder& folder);

}  // namespace corvane
