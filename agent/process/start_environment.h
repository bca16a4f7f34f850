// What the environment decides at start: the API server, the processor
// override, and whether this is a development run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agent/base/result.h"
#include "platform/environment.h"

namespace corvane {

inline constexpr const char* server_variable = "CORVANE_SERVER";
inline constexpr const char* processor_variable = "CORVANE_PROCESSOR";
inline constexpr const char* file_watch_variable = "CORVANE_FILE_WATCH";

// CORVANE_SERVER when it isn't blank (used as it stands, untrimmed), else the
// built-in default. An address with a user name or password in it is refused:
// it would be shown wherever the address is, and this agent signs in with its
// own token. The error never quotes the address.
Result<std::string> server_address(const platform::EnvLookup& env);

// CORVANE_PROCESSOR when it isn't blank.
std::optional<std::string> processor_override(const platform::EnvLookup& env);

// The logs folder is watched for changes unless CORVANE_FILE_WATCH is "off"
// (then it is looked at every 0.5 s, as where watching can't work).
bool file_watch_wanted(const platform::EnvLookup& env);

// CORVANE_CONFIG_DIR is set, or the program runs from a build tree: some
// folder from the executable's own up to the root holds CMake's cache file.
bool is_development_run(const platform::EnvLookup& env, const std::optional<std::filesystem::path>& executable);

}  // namespace corvane
