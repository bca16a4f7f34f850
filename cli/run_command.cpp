#include "cli/run_command.h"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "agent/config/config_folders.h"
#include "agent/front_end/program_run.h"
#include "agent/service/service_thread.h"
#include "agent/service/state_line.h"
#include "cli/manager_notices.h"
#include "platform/console_control.h"
#include "platform/service_manager.h"

namespace corvane::cli {

namespace {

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
                notes->write(asked_again_line);
                std::_Exit(exit_ok);
            }
            std::lock_guard lock(events->mutex);
            ++events->end_requests;
            events->changed.notify_all();
        });
        !listening) {
        notes->write(fmt::format("can't listen for being asked to end: {}", listening.error().text));
    }

    const auto note_line = [notes](const std::string& line) { notes->write(line); };
    auto started = start_program(FrontEnd::Cli, resolve_config_folder(context.env), context.env, note_line);
    if (!started) {
        context.err << fmt::format("corvane-agent: {}\n", started.error().text);
        return exit_failed;
    }
    auto* ready = std::get_if<program_start::Ready>(&*started);
    if (!ready) return exit_already_running;
    ready->service.clock = context.clock;

    auto last_state = std::make_shared<std::optional<std::string>>();
    auto service = ServiceHandle::spawn(
        std::move(ready->service),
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
        notes->write(service_not_started_line(service.error()));
        return exit_failed;
    }

    notices->ready();

    wait_for_the_end(*events, *notices);
    if (std::lock_guard lock(events->mutex); events->end_requests == 0) {
        notes->write("the service stopped unexpectedly");
        return exit_failed;
    }

    notices->stopping();
    notes->write(asked_to_end_line);
    // A service thread left behind would keep the process: it ends without it.
    if (!quit_service(std::move(*service), note_line)) std::_Exit(exit_ok);
    return exit_ok;
}

}  // namespace corvane::cli
