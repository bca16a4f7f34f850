#include "cli/run_command.h"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "agent/api/user_agent.h"
#include "agent/base/build_settings.h"
#include "agent/base/text.h"
#include "agent/process/instance_lock.h"
#include "agent/service/service_thread.h"
#include "agent/service/state_line.h"
#include "cli/manager_notices.h"
#include "platform/console_control.h"
#include "platform/process.h"
#include "platform/service_manager.h"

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

LineStamp stamp_for(platform::StandardStream stream, const CliContext& context) {
    return platform::stream_goes_to_journal(stream, context.env) ? LineStamp::None : LineStamp::Time;
}

// Waits for an end request or the service's end; meanwhile tells a watching
// manager at every interval that the agent is still alive.
void wait_for_the_end(Events& events, ManagerNotices& notices) {
    std::unique_lock lock(events.mutex);
    const auto over = [&] { return events.end_requests > 0 || events.service_ended; };
    const auto interval = notices.alive_interval();
    if (!interval) {
        events.changed.wait(lock, over);
        return;
    }
    for (;;) {
        notices.alive();
        if (events.changed.wait_for(lock, *interval, over)) return;
    }
}

}  // namespace

int run_agent(const CliContext& context) {
    auto notes =
        std::make_shared<LineWriter>(context.err, context.clock, stamp_for(platform::StandardStream::Error, context));
    auto states =
        std::make_shared<LineWriter>(context.out, context.clock, stamp_for(platform::StandardStream::Output, context));
    auto events = std::make_shared<Events>();
    auto notices = std::make_shared<ManagerNotices>(notes);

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

    const auto server = server_or_say(context);
    if (!server) return exit_failed;
    auto config = build_service_config(*server, context.env, FrontEnd::Cli);
    if (!config) {
        context.err << fmt::format("corvane-agent: can't set up: {}\n", config.error().text);
        return exit_failed;
    }
    config->clock = context.clock;
    config->note_sink = [notes](const std::string& note) { notes->write(note); };

    notes->write(fmt::format("corvane-agent {} running (process {})", program_version, platform::process_id()));
    auto instance = take_instance_lock(config->config_folder);
    if (std::holds_alternative<instance_lock::AlreadyRunning>(instance)) {
        notes->write(fmt::format("already running: this one exits ({})", one_program_per_settings));
        return exit_already_running;
    }
    if (const auto* failed = std::get_if<instance_lock::Failed>(&instance)) {
        notes->write(fmt::format("couldn't take the single-instance lock ({}): carrying on", failed->text));
    }
    notes->write(fmt::format("{}; server {}; settings in {}", user_agent(FrontEnd::Cli), *server,
                             path_text(*config->config_folder.location)));

    auto last_state = std::make_shared<std::optional<std::string>>();
    auto service = ServiceHandle::spawn(
        std::move(config.value()),
        [states, last_state, notices](ServiceStatus status) {
            std::string line = state_line(status) + activity_part(status.activity);
            if (*last_state != line) {
                states->write(line);
                notices->state(line);
            }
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

    notices->ready();

    wait_for_the_end(*events, *notices);
    if (std::lock_guard lock(events->mutex); events->end_requests == 0) {
        notes->write("the service stopped unexpectedly");
        return exit_failed;
    }

    notices->stopping();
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
