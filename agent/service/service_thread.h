// The front end's handle on a service running on its own thread
// "corvane-service": the sending end of its command channel and the thread.
//
// The contract with a front end's event loop:
// - on_status and on_ended run on the service's thread. A front end with a
//   UI thread hops onto it through a UiHop (ui_hop.h), which keeps only the
//   latest status and at most one hop pending; it never draws from them here.
// - They must return quickly (at most a lock, a copy and a post): the service
//   does nothing else meanwhile, and note_sink is held to the same.
// - They may capture only what they own or share (values, shared_ptr): when
//   stop() gives up waiting, the thread is left behind and outlives the handle
//   and everything the front end destroys after it. No reference to a window,
//   a loop or the handle itself.
// - The front end reaches the service only through send(): commands, handled
//   in the order sent, with no reply; what changed comes back as a status.
#pragma once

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

    // False when the service has gone: the command is dropped. Pausing the
    // upload, signing out and Quit also stop a server request in flight.
    bool send(ServiceCommand command);
    // Sends Quit and waits at most timeout for the thread to end. True when it
    // ended in time; otherwise it is left behind, and ends when it can.
    bool stop(Duration timeout);
    bool ended() const;

    // What the thread and the handle share: whether the thread has finished,
    // on_ended included.
    struct Ending;

private:
    ServiceHandle(Sender<ServiceCommand> sender, std::shared_ptr<RequestStops> stops, std::thread thread,
                  std::shared_ptr<Ending> ending)
        : sender_(std::move(sender)),
          stops_(std::move(stops)),
          thread_(std::move(thread)),
          ending_(std::move(ending)) {}

    Sender<ServiceCommand> sender_;
    std::shared_ptr<RequestStops> stops_;
    std::thread thread_;
    std::shared_ptr<Ending> ending_;
};

}  // namespace corvane
