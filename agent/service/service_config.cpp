/*
 * Builds the production configuration for a server from the environment: the config and
 * credentials folders, the device name, the processor override, whether the logs folder is
 * watched, the system's browser opener, a game-folder search and the is_tray flag. Every other
 * field keeps its default from ServiceConfig. It fails if either folder resolves without a
 * location.
 */
#include "agent/service/service_config.h"

#include "agent/login/device_name.h"
#include "agent/process/start_environment.h"
#include "platform/open_address.h"

namespace corvane {

Result<ServiceConfig> build_service_config(const std::string& server, const platform::EnvLookup& env, bool is_tray) {
    ServiceConfig config;
    config.server = server;
    config.config_folder = resolve_config_folder(env);
    config.credentials_folder = resolve_credentials_folder(env);
    // Both folders are needed. Without either one, nothing else is filled and the error text is
    // returned instead.
    if (!config.config_folder.location || !config.credentials_folder.location) return fail_text(no_config_folder_text());
    config.device_name = device_name(env);
    config.processor = processor_override(env);
    config.watch_logs_folder = file_watch_wanted(env);
    config.open_address = platform::open_address;
    // The lambda keeps its own copy of env, so the search still works after the caller's lookup is
    // gone.
    config.find_game_folder = [env] { return search_this_system(env); };
    config.is_tray = is_tray;
    return config;
}

}  // namespace corvane
