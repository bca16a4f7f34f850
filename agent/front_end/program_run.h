// One start and one stop for every front end: corvane-agent run (in a
// terminal or as the user's service), the tray's faces, and any face to come.
// The start: the first line (version and process), the single-instance rule,
// the server's address, the service's configuration with its notes going to
// the log, and the line that says whom the service speaks for and where its
// settings are. The stop: Quit sent and waited for at most
// service_stop_limit, and the line it leaves. The lines a front end logs at
// these moments are written here, so that every log reads the same. Runs on
// the front end's main thread; failures are values, and every line goes to
// the log it is given.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "agent/api/user_agent.h"
#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/config/config_folders.h"
#include "agent/process/instance_lock.h"
#include "agent/service/service_config.h"
#include "agent/service/service_thread.h"
#include "platform/environment.h"

namespace corvane {

// How long a stop waits for the service before the program goes on without it.
inline constexpr Duration service_stop_limit = std::chrono::seconds(2);

// Said when the program is asked to end (Ctrl-C, a termination request, the
// session ending), and when it is asked again before it has.
inline constexpr const char* asked_to_end_line = "asked to end: quitting";
inline constexpr const char* asked_again_line = "asked to end again: ending now";

using LogLine = std::function<void(const std::string& line)>;

namespace program_start {
// Go on: the service's configuration and the single-instance lock, held for
// the program's life (or not, when it couldn't be taken: said, and carried on).
struct Ready {
    ServiceConfig service;
    std::string server;
    InstanceLock lock;
};
// Another program runs on these settings: this one ends (said in the log).
struct AlreadyRunning {};
}  // namespace program_start

using ProgramStart = std::variant<program_start::Ready, program_start::AlreadyRunning>;

// The start, in this order: the first line, the settings folder, the lock,
// the server's address and the service's configuration, the line naming them.
// The error is the sentence why the program can't start ("no settings
// folder: …", "can't set up: …"), not yet logged: each front end says it its way.
Result<ProgramStart> start_program(FrontEnd front_end, const ConfigFolder& config, const platform::EnvLookup& env,
                                   const LogLine& log);

// The line a service that couldn't start leaves.
std::string service_not_started_line(const Error& error);

// The one stop: Quit, waited for at most service_stop_limit, and "stopped" or
// the line that the program goes on without the service. True when the
// service ended in time; otherwise its thread is left behind, and ends when it can.
bool quit_service(std::unique_ptr<ServiceHandle> service, const LogLine& log);

}  // namespace corvane
