// The front end's handle on a service running on its own thread
// "corvane-service": the sending end of its command channel and the thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "agent/base/result.h"
#include "agent/service/service.h"

namespace corvane {

class ServiceHandle {
public:
    // faulted: the service died of an unrecoverable fault rather than returning.
    using EndedCallback = std::function<void(bool faulted)>;

    // Starts the service. on_status and on_ended run on the service's thread.
    static Result<std::unique_ptr<ServiceHandle>> spawn(ServiceConfig config, StatusPublisher::Callback on_status,
                                                        EndedCallback on_ended);
    ~ServiceHandle();

    // False when the service has gone: the command is dropped.
    bool send(ServiceCommand command);
    // Sends Quit and waits at most timeout for the thread to end, looking
    // every 10 ms. True when it ended in time; otherwise it is left behind.
    bool stop(Duration timeout);
    bool ended() const { return ended_->load(); }

private:
    ServiceHandle(Sender<ServiceCommand> sender, std::thread thread, std::shared_ptr<std::atomic<bool>> ended)
        : sender_(std::move(sender)), thread_(std::move(thread)), ended_(std::move(ended)) {}

    Sender<ServiceCommand> sender_;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> ended_;
};

}  // namespace corvane
