/*
 * Gives every front end the same start and stop of the service. start_program logs the first line,
 * needs a settings folder, takes the single-instance lock, then works out the server's address and
 * the service's configuration, with the configuration's notes sent to the same log. The lock
 * travels out inside Ready, so the caller holds it for as long as it keeps that value.
 * quit_service takes ownership of the handle, asks the service to stop within service_stop_limit
 * and logs how that went.
 */
#include "agent/front_end/program_run.h"

#include <fmt/format.h>

#include "agent/base/build_settings.h"
#include "agent/base/text.h"
#include "agent/process/start_environment.h"
#include "platform/process.h"

namespace corvane {

namespace {

// The tray and the terminal get different wording; fmt::runtime is needed because the format
// string is picked at run time rather than given as a literal.
std::string start_line(FrontEnd front_end) {
    const char* name =
        front_end == FrontEnd::Tray ? "Corvane {} starting (process {})" : "corvane-agent {} running (process {})";
    return fmt::format(fmt::runtime(name), program_version, platform::process_id());
}

// The tray says the rest in a box; a terminal reads it here.
std::string already_running_line(FrontEnd front_end) {
    if (front_end == FrontEnd::Tray) return "already running: this one exits";
    return fmt::format("already running: this one exits ({})", one_program_per_settings);
}

}  // namespace

Result<ProgramStart> start_program(FrontEnd front_end, const ConfigFolder& config, const platform::EnvLookup& env,
                                   const LogLine& log) {
    log(start_line(front_end));
    // Checked after the first line, so even a start that fails leaves the version and process in
    // the log; the error is returned here, not logged.
    if (!config.location) return fail_text(fmt::format("no settings folder: {}", no_config_folder_text()));

    auto lock = take_instance_lock(config);
    if (std::holds_alternative<instance_lock::AlreadyRunning>(lock)) {
        log(already_running_line(front_end));
        return ProgramStart{program_start::AlreadyRunning{}};
    }
    // A lock that couldn't be taken doesn't stop the start: it is only logged, and the Failed
    // value still goes into Ready with the rest.
    if (const auto* failed = std::get_if<instance_lock::Failed>(&lock)) {
        log(fmt::format("couldn't take the single-instance lock ({}): carrying on", failed->text));
    }

    auto server = server_address(env);
    if (!server) return fail_text(fmt::format("can't set up: {}", server.error().text));
    auto service = build_service_config(*server, env, front_end);
    if (!service) return fail_text(fmt::format("can't set up: {}", service.error().text));
    // The lambda copies the std::function, so notes keep reaching the log after this call returns,
    // for as long as whatever it forwards to stays alive.
    service->note_sink = [log](const std::string& note) { log(note); };
    log(fmt::format("{}; server {}; settings in {}", user_agent(front_end), *server,
                    path_text(*service->config_folder.location)));
    return ProgramStart{program_start::Ready{std::move(*service), std::move(*server), std::move(lock)}};
}

std::string service_not_started_line(const Error& error) {
    return fmt::format("can't start the service: {}", error.text);
}

bool quit_service(std::unique_ptr<ServiceHandle> service, const LogLine& log) {
    // The handle is owned here and released on return whichever way stop answers; false means the
    // service didn't end within the limit.
    if (service->stop(service_stop_limit)) {
        log("stopped");
        return true;
    }
    log(fmt::format("stopped without waiting any longer for the service (over {} s)",
                    std::chrono::duration_cast<std::chrono::seconds>(service_stop_limit).count()));
    return false;
}

}  // namespace corvane
