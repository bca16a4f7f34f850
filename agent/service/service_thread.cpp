#include "agent/service/service_thread.h"

#include <fmt/format.h>

#include <system_error>

#include "platform/process.h"

namespace corvane {

Result<std::unique_ptr<ServiceHandle>> ServiceHandle::spawn(ServiceConfig config, StatusPublisher::Callback on_status,
                                                            EndedCallback on_ended) {
    auto [sender, receiver] = make_channel<ServiceCommand>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([config = std::move(config), receiver = std::move(receiver), on_status = std::move(on_status),
                            on_ended = std::move(on_ended), ended]() mutable {
            platform::set_current_thread_name("corvane-service");
            const auto note = config.note_sink;
            bool faulted = false;
            // A fault in the service ends its thread, not the program: the front end hears of it.
            try {
                run_service(std::move(config), std::move(receiver), std::move(on_status));
            } catch (const std::exception& error) {
                faulted = true;
                if (note) note(fmt::format("panic: {} (in the service)", error.what()));
            } catch (...) {
                faulted = true;
                if (note) note("panic: an unknown fault (in the service)");
            }
            ended->store(true);
            if (on_ended) on_ended(faulted);
        });
        return std::unique_ptr<ServiceHandle>(new ServiceHandle(std::move(sender), std::move(thread), ended));
    } catch (const std::system_error& error) {
        return fail_text(error.what());
    }
}

ServiceHandle::~ServiceHandle() {
    if (thread_.joinable()) thread_.detach();
}

bool ServiceHandle::send(ServiceCommand command) { return !ended_->load() && sender_.send(std::move(command)); }

bool ServiceHandle::stop(Duration timeout) {
    send(command::Quit{});
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_->load()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (thread_.joinable()) thread_.detach();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace corvane
