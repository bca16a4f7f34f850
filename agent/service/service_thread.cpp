/*
 * Runs the service on its own named thread and gives the front end a handle holding the sending
 * end of the command channel. An Ending shared by the thread and the handle records when
 * run_service has returned or thrown. The thread sets ended under the mutex, calls on_ended, then
 * notifies. send refuses commands once ended is set, and stop waits on finished with a timeout,
 * joining only if the thread ended in time and detaching it otherwise.
 */
#include "agent/service/service_thread.h"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>

#include "platform/named_thread.h"

namespace corvane {

// Shared through a shared_ptr, so a detached thread can still write to it after the handle is
// gone.
struct ServiceHandle::Ending {
    mutable std::mutex mutex;
    std::condition_variable finished;
    bool ended = false;
};

Result<std::unique_ptr<ServiceHandle>> ServiceHandle::spawn(ServiceConfig config, StatusPublisher::Callback on_status,
                                                            EndedCallback on_ended) {
    auto [sender, receiver] = make_channel<ServiceCommand>();
    auto ending = std::make_shared<Ending>();
    // Copied out before config is moved into the thread's lambda.
    auto stops = config.request_stops;
    auto started = platform::start_named_thread(
        "corvane-service", [config = std::move(config), receiver = std::move(receiver),
                            on_status = std::move(on_status), on_ended = std::move(on_ended), ending]() mutable {
            // Copied before config is moved into run_service, so the catch blocks can still report
            // a fault.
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
            {
                // ended becomes true before on_ended runs, so send already refuses commands while
                // on_ended is still running.
                std::lock_guard lock(ending->mutex);
                ending->ended = true;
            }
            if (on_ended) on_ended(faulted);
            ending->finished.notify_all();
        });
    // If the thread could not start, no handle is made and the channel and Ending are dropped.
    if (!started) return fail(std::move(started.error()));
    return std::unique_ptr<ServiceHandle>(
        new ServiceHandle(std::move(sender), std::move(stops), std::move(*started), ending));
}

ServiceHandle::~ServiceHandle() {
    // The destructor never joins: a handle dropped without stop leaves the thread running until it
    // ends.
    if (thread_.joinable()) thread_.detach();
}

bool ServiceHandle::ended() const {
    std::lock_guard lock(ending_->mutex);
    return ending_->ended;
}

bool ServiceHandle::send(ServiceCommand command) {
    // Once ended, the command is dropped and is not counted in the request stops.
    if (ended()) return false;
    // Counted before it is queued, so the service never takes it uncounted.
    if (stops_) stops_->sending(command);
    return sender_.send(std::move(command));
}

bool ServiceHandle::stop(Duration timeout) {
    // If the service has already ended, send returns false and the wait below sees ended at once.
    send(command::Quit{});
    std::unique_lock lock(ending_->mutex);
    if (!ending_->finished.wait_for(lock, timeout, [&] { return ending_->ended; })) {
        lock.unlock();
        if (thread_.joinable()) thread_.detach();
        return false;
    }
    lock.unlock();
    // Joining waits at most for on_ended, which returns quickly by contract.
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace corvane
