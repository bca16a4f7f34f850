#include "cli/run_command.h"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "agent/api/user_agent.h"
#include "agent/base/build_settings.h"
#include "agent/base/text.h"
#include "agent/process/start_environment.h"
#include "agent/service/service_thread.h"
#include "agent/service/state_line.h"
#include "platform/console_control.h"
#include "platform/process.h"

namespace corvane::cli {

namespace {

constexpr auto quit_time_limit = std::chrono::seconds(2);

// What the main thread waits for: an end request, or the service ending on its own.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    int end_requests = 0;
    bool service_ended = false;
};

// What the activity facts add to the state line on the terminal; the log's
// state line stays as the tray writes it.
std::string activity_part(const std::optional<ActivityReport>& activity) {
    if (!activity) return "";
    std::string part;
    if (activity->in_key) part += "; in a key";
    if (activity->in_boss) part += "; in a boss fight";
    if (part.empty() && activity->activity_assumed) part = "; activity assumed (a combat log was written lately)";
    return part;
}

}  // namespace

int run_agent(const CliContext& context) {
    auto notes = std::make_shared<LineWriter>(context.err, context.clock);
    auto states = std::make_shared<LineWriter>(context.out, context.clock);
    auto events = std::make_shared<Events>();

    // Before any other thread starts, so that the signals reach only the listener.
    if (auto listening = platform::listen_for_end_requests([events, notes](int count) {
            if (count > 1) {
                notes->write("asked to end again: ending now");
                std::_Exit(exit_ok);
            }
            std::lock_guard lock(events->mutex);
            ++events->end_requests;
            events->changed.notify_all();
        });
        !listening) {
        notes->write(fmt::format("can't listen for being asked to end: {}", listening.error().text));
    }

    const auto server = server_address(context.env);
    if (!server) {
        context.err << "corvane-agent: " << server.error().text << "\n";
        return exit_failed;
    }
    auto config = build_service_config(*server, context.env, false);
    if (!config) {
        context.err << fmt::format("corvane-agent: can't set up: {}\n", config.error().text);
        return exit_failed;
    }
    config->clock = context.clock;
    config->note_sink = [notes](const std::string& note) { notes->write(note); };

    notes->write(fmt::format("corvane-agent {} running (process {})", program_version, platform::process_id()));
    notes->write(fmt::format("{}; server {}; settings in {}", user_agent(false), *server,
                             path_text(*config->config_folder.location)));

    auto last_state = std::make_shared<std::optional<std::string>>();
    auto service = ServiceHandle::spawn(
        std::move(config.value()),
        [states, last_state](ServiceStatus status) {
            std::string line = state_line(status) + activity_part(status.activity);
            if (*last_state != line) states->write(line);
            *last_state = std::move(line);
        },
        [events](bool) {
            std::lock_guard lock(events->mutex);
            events->service_ended = true;
            events->changed.notify_all();
        });
    if (!service) {
        notes->write(fmt::format("can't start the service: {}", service.error().text));
        return exit_failed;
    }

    std::unique_lock lock(events->mutex);
    events->changed.wait(lock, [&] { return events->end_requests > 0 || events->service_ended; });
    if (events->end_requests == 0) {
        notes->write("the service stopped unexpectedly");
        return exit_failed;
    }
    lock.unlock();

    notes->write("asked to end: quitting");
    if ((*service)->stop(quit_time_limit)) {
        notes->write("stopped");
    } else {
        notes->write(fmt::format("stopped without waiting any longer for the service (over {} s)",
                                 quit_time_limit.count()));
        // The service thread is left behind; the process ends without it.
        std::_Exit(exit_ok);
    }
    return exit_ok;
}

}  // namespace corvane::cli
