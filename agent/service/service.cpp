// The service's loop, its step and the routing of commands.
#include "agent/service/service.h"

#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "agent/service/service_impl.h"

namespace corvane {

namespace {

const char* on_off(bool on) { return on ? "on" : "off"; }

}  // namespace

Service::Impl::Impl(ServiceConfig config) : config_(std::move(config)) {}

void Service::Impl::start() {
    sign_in_part.load_kept();
    // Every periodic check is due at once.
    logs_folder_part.start();
    addon.start();
    // run_discovery reads settings().logs_folder, so it runs after the settings are loaded.
    reload_settings();
    logs_folder_part.run_discovery();
    activity.seed();
}

Duration Service::Impl::step() {
    // A quitting service steps no part, and the minute is only a long sleep.
    if (quitting) return std::chrono::seconds(60);
    parts.step(clock().now());
    const std::optional<Instant> earliest = parts.earliest_due();
    // When no part has a deadline, the service sleeps until a command arrives.
    if (!earliest) return Duration::max();
    // From the step's end: its requests may have taken a while.
    return std::max(Duration::zero(), *earliest - clock().now());
}

void Service::Impl::quit() {
    note("quitting");
    // Parts quit in list order before the flag is set.
    parts.quit();
    quitting = true;
}

void Service::Impl::handle(const ServiceCommand& command) {
    // After Quit every command is dropped, including a second Quit.
    if (quitting) return;
    std::visit(
        Overloaded{
            [&](const command::SignIn&) { sign_in_part.start(); },
            [&](const command::CancelSignIn&) { sign_in_part.cancel(true); },
            [&](const command::OpenApproval&) { sign_in_part.reopen_approval(); },
            [&](const command::SignOut&) { sign_in_part.sign_out(); },
            [&](const command::SetUploading& c) {
                note(fmt::format("uploading turned {}", on_off(c.on)));
                // The setting stores the pause, so a command with on set to true saves
                // upload_paused as false.
                change_setting([&](Settings& s) { s.upload_paused = !c.on; });
            },
            [&](const command::SetLogsFolder& c) {
                note(fmt::format("logs folder set to {}", path_text(c.folder)));
                change_setting([&](Settings& s) { s.logs_folder = c.folder; });
            },
            [&](const command::FindAutomatically&) {
                note("saved logs folder forgotten: finding it");
                // change_setting returns whether discovery ran; when it didn't, discovery runs
                // here, so forgetting the folder always leads to one search.
                if (!change_setting([](Settings& s) { s.logs_folder.reset(); })) logs_folder_part.run_discovery();
            },
            [&](const command::LookAgain&) {
                // As above, discovery runs here only when reloading the settings didn't already
                // run it.
                if (!reload_settings()) logs_folder_part.run_discovery();
            },
            [&](const command::InstallAddon&) { addon.install(); },
            [&](const command::DeclineAddon&) {
                note("logging addon: no thanks (the menu stops recommending it)");
                change_setting([](Settings& s) { s.addon_declined = true; });
            },
            [&](const command::SetArchiving& c) {
                note(fmt::format("archiving old logs turned {}", on_off(c.on)));
                change_setting([&](Settings& s) {
                    // Turning archiving off clears the minutes. Turning it on keeps a minutes
                    // value already saved, or else sets 720.
                    if (!c.on) {
                        s.archive_after_minutes.reset();
                    } else if (!s.archive_after_minutes) {
                        s.archive_after_minutes = 720;
                    }
                });
            },
            [&](const command::SetSetupCheck& c) {
                note(fmt::format("setup check turned {}", on_off(c.on)));
                change_setting([&](Settings& s) { s.setup_check = c.on; });
            },
            [&](const command::SetCharacterData& c) {
                note(fmt::format("sharing character data turned {}", on_off(c.on)));
                change_setting([&](Settings& s) { s.share_character_data = c.on; });
            },
            [&](const command::SetWelcomed&) { change_setting([](Settings& s) { s.welcomed = true; }); },
            [&](const command::ListOlderLogs& c) { older_logs.choose(c.extra_files); },
            [&](const command::UploadOlderLogs& c) { older_logs.upload(c); },
            [&](const command::CancelOlderLogs&) { older_logs.cancel(); },
            [&](const command::Quit&) { quit(); },
        },
        command);
}

Service::Service(ServiceConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
Service::~Service() = default;
void Service::start() { impl_->start(); }
Duration Service::step() { return impl_->step(); }
void Service::handle(const ServiceCommand& command) { impl_->handle(command); }
ServiceStatus Service::status() const { return impl_->build_status(); }
bool Service::quitting() const { return impl_->quitting; }

void run_service(ServiceConfig config, Receiver<ServiceCommand> commands, StatusPublisher::Callback on_status) {
    // The clock and the stops are copied out first, because config is moved into the service
    // below.
    const std::shared_ptr<const Clock> clock = config.clock;
    const std::shared_ptr<RequestStops> stops = config.request_stops;
    // The wake function lets another thread, such as the file watch's, cut a receive_for short.
    config.wake = commands.waker();
    Service service(std::move(config));
    service.start();
    StatusPublisher publisher(std::move(on_status));
    // The first status goes out before any command is taken.
    publisher.publish(service.status(), clock->now());

    const auto handle_outcome = [&](Receiver<ServiceCommand>::Outcome& outcome) {
        if (auto* command = std::get_if<ServiceCommand>(&outcome)) {
            // The command is counted as taken before it is handled, so stop_asked turns false once
            // the last cutting command has left the queue.
            if (stops) stops->taken(*command);
            service.handle(*command);
            return true;
        }
        // The front end dropped every sender: it can never ask to quit, so quit now.
        if (std::holds_alternative<ChannelClosed>(outcome)) service.handle(command::Quit{});
        // A timeout or a closed channel ends the draining.
        return false;
    };

    while (!service.quitting()) {
        Duration wait = service.step();
        // When the publisher holds a status back, the wait is shortened to that hold so the status
        // goes out in time.
        if (auto held_back = publisher.offer(service.status(), clock->now())) wait = std::min(wait, *held_back);
        auto outcome = commands.receive_for(wait);
        // After one command, every command already queued is handled without waiting before the
        // next step.
        if (handle_outcome(outcome)) {
            for (auto queued = commands.try_receive(); handle_outcome(queued); queued = commands.try_receive()) {
            }
        }
    }
    // The last status goes out once the loop has ended.
    publisher.publish_final(service.status());
}

}  // namespace corvane
