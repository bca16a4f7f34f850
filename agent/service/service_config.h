// What a front end hands the service at start. Filled once; never changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/api/user_agent.h"
#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/config/config_folders.h"
#include "agent/game/game_search.h"
#include "agent/login/approval_page.h"
#include "agent/service/request_stops.h"
#include "platform/environment.h"

namespace corvane {

struct ServiceConfig {
    std::string server;
    CredentialsFolder credentials_folder;
    ConfigFolder config_folder;
    std::string device_name;

    // How often the followers of the logs folder look while its watch can't
    // tell them of changes, and while it can (then only as a safety net).
    Duration poll_interval = std::chrono::milliseconds(500);
    Duration watched_poll_interval = std::chrono::seconds(5);
    // A watch that failed or stopped seeing every change is tried again after this.
    Duration watch_retry = std::chrono::seconds(60);
    // Whether the game's folders (the logs folder, and the accounts' folder
    // while character data is shared) are watched; without, they are looked
    // at as where no watch works.
    bool watch_logs_folder = true;
    Duration discovery_retry = std::chrono::seconds(300);
    Duration sign_in_recheck = std::chrono::seconds(900);
    Duration request_time_limit = std::chrono::seconds(10);
    Duration live_first_window = std::chrono::seconds(600);
    Duration live_quiet_window = std::chrono::seconds(3600);
    Duration archive_tunable = std::chrono::seconds(300);
    std::optional<std::string> processor;
    Duration older_logs_interval = std::chrono::seconds(300);
    std::uint64_t older_logs_piece = 8388608;
    Duration character_data_settle = std::chrono::seconds(5);
    Duration addon_recheck = std::chrono::seconds(30);
    Duration addon_update_retry = std::chrono::seconds(600);

    // Opens an address in the browser; the error says why it didn't open.
    OpenAddress open_address;
    // Searches for the game while no logs folder is saved.
    FindGameFolder find_game_folder;
    // Receives every note of the service, one sentence at a time.
    std::function<void(const std::string& note)> note_sink = [](const std::string&) {};
    // Named in the user agent.
    FrontEnd front_end = FrontEnd::Tray;
    // Shared with the ServiceHandle that sends the commands.
    std::shared_ptr<RequestStops> request_stops = std::make_shared<RequestStops>();
    std::shared_ptr<const Clock> clock = system_clock();
    // Ends the service loop's wait from another thread (the logs folder's
    // watch); run_service sets it to its command channel's waker.
    std::function<void()> wake;
};

// The production configuration for a server address: both folders, the
// device name, the processor override and the system's open and find
// operations, all taken from the environment.
Result<ServiceConfig> build_service_config(const std::string& server, const platform::EnvLookup& env,
                                           FrontEnd front_end);

}  // namespace corvane
