/*
 * Reads the start-time choices through an EnvLookup; a blank value counts the same as an unset
 * one.
 */
#include "agent/process/start_environment.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/base/build_settings.h"
#include "agent/base/text.h"
#include "agent/config/config_folders.h"
#include "agent/config/server_address.h"

namespace corvane {

namespace {

std::optional<std::string> not_blank(const platform::EnvLookup& env, const char* name) {
    auto value = env(name);
    if (!value || is_blank(*value)) return std::nullopt;
    return value;
}

}  // namespace

Result<std::string> server_address(const platform::EnvLookup& env) {
    std::string address = not_blank(env, server_variable).value_or(default_server);
    // The check runs on the default address as well as on an overriding one.
    if (has_user_info(address)) {
        return fail_text(fmt::format("{} holds a user name or password, which is never sent: set it to the server's "
                                     "address alone, such as https://host:port",
                                     server_variable));
    }
    return address;
}

std::optional<std::string> processor_override(const platform::EnvLookup& env) {
    return not_blank(env, processor_variable);
}

// Only the exact value "off" turns watching off; unset or any other value, even "OFF", keeps it
// on.
bool file_watch_wanted(const platform::EnvLookup& env) { return env(file_watch_variable) != "off"; }

bool is_development_run(const platform::EnvLookup& env, const std::optional<std::filesystem::path>& executable) {
    if (config_dir_override(env)) return true;
    if (!executable) return false;
    std::error_code ignored;
    // Walks up from the executable's folder and stops at the root, where parent_path gives the
    // same path back; a filesystem error counts as not found.
    for (auto folder = executable->parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "CMakeCache.txt", ignored)) return true;
        if (folder == folder.parent_path()) break;
    }
    return false;
}

}  // namespace corvane
