/*
 * Works out the agent's two folders from the environment. A set, non-empty override wins for both;
 * otherwise each folder is a platform known folder with corvane/agent appended. A folder the
 * platform can't name stays absent, and log_folder passes that absence on.
 */
#include "agent/config/config_folders.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane {

std::optional<std::string> config_dir_override(const platform::EnvLookup& env) {
    auto value = env(config_dir_variable);
    // An empty value counts as unset, so CORVANE_CONFIG_DIR= falls back to the platform folders.
    if (!value || value->empty()) return std::nullopt;
    return value;
}

namespace {

std::optional<std::filesystem::path> agent_folder(const platform::EnvLookup& env, platform::KnownFolder known) {
    if (auto overridden = config_dir_override(env)) return utf8_path(*overridden) / "agent";
    auto base = platform::known_folder(known, env);
    if (!base) return std::nullopt;
    return *base / "corvane" / "agent";
}

}  // namespace

ConfigFolder resolve_config_folder(const platform::EnvLookup& env) {
    return {agent_folder(env, platform::KnownFolder::LocalAppData)};
}

CredentialsFolder resolve_credentials_folder(const platform::EnvLookup& env) {
    return {agent_folder(env, platform::KnownFolder::RoamingAppData)};
}

std::string no_config_folder_text() { return fmt::format("no config folder on this system: set {}", config_dir_variable); }

std::optional<std::filesystem::path> log_folder(const ConfigFolder& folder) {
    if (!folder.location) return std::nullopt;
    return *folder.location / "logs";
}

}  // namespace corvane
