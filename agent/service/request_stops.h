// Which commands cut the service's server request in flight short: pausing
// the upload, signing out and quitting must not wait behind a request for its
// whole time limit. The front end counts those it sends, before it queues
// them (ServiceHandle::send, on its own thread); the service counts those it
// takes off the queue (on its thread). A request stops while the first count
// is ahead: a command that cuts short is on its way.
#pragma once

#include <atomic>
#include <cstdint>

#include "agent/service/service_command.h"

namespace corvane {

class RequestStops {
public:
    static bool cuts_short(const ServiceCommand& command);

    void sending(const ServiceCommand& command);
    void taken(const ServiceCommand& command);
    // Asked by the service's HTTP clients while a request is in flight.
    bool stop_asked() const { return sent_.load() > taken_.load(); }

private:
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> taken_{0};
};

}  // namespace corvane
