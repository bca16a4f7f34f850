// Environment variables and the per-user folders they point to.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::platform {

// Reads one environment variable; unset gives nothing. Injected wherever a
// test must choose what the environment says.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

const EnvLookup& real_environment();

enum class KnownFolder {
    LocalAppData,    // machine-local per-user data
    RoamingAppData,  // per-user data that follows the user
};

// The per-user folder, or nothing when the system can't tell.
std::optional<std::filesystem::path> known_folder(KnownFolder folder, const EnvLookup& env);

}  // namespace corvane::platform
