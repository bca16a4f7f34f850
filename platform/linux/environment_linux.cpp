// The per-user folders follow the XDG base directories: local data under
// XDG_DATA_HOME (~/.local/share), roaming data under XDG_CONFIG_HOME (~/.config).
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::platform {

// Built once and shared by every caller; each call asks getenv for the current value, and an unset
// variable gives nullopt rather than an empty string.
const EnvLookup& real_environment() {
    static const EnvLookup lookup = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    return lookup;
}

namespace {

// HOME is used only when it is absolute; otherwise the password entry for the real user id is
// asked, and an empty or relative directory from either source counts as no home.
std::optional<std::filesystem::path> home_folder(const EnvLookup& env) {
    if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') return std::filesystem::path(*home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

// Example: with XDG_DATA_HOME unset and HOME=/home/a, LocalAppData gives /home/a/.local/share;
// every other folder kind reads XDG_CONFIG_HOME and falls back to /home/a/.config. Without a
// usable home, nullopt.
std::optional<std::filesystem::path> known_folder(KnownFolder folder, const EnvLookup& env) {
    const bool local = folder == KnownFolder::LocalAppData;
    // The XDG rules ignore relative values.
    if (auto value = env(local ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME"); value && !value->empty() && value->front() == '/') {
        return std::filesystem::path(*value);
    }
    auto home = home_folder(env);
    if (!home) return std::nullopt;
    return local ? *home / ".local" / "share" : *home / ".config";
}

}  // namespace corvane::platform
