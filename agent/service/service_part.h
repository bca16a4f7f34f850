// One part of the service (the sign-in, the logs folder, the live upload, …):
// a type that holds its own state and is stepped by the service's loop. The
// service steps every part in turn with the same time and sleeps until the
// earliest of their deadlines, so a part says when it needs the next step and
// never has to be named in the loop itself.
//
// Used on the service thread only. A part never fails: what goes wrong
// becomes a note, a problem in the status or a later try.
#pragma once

#include <optional>

#include "agent/base/clock.h"

namespace corvane {

class ServicePart {
public:
    virtual ~ServicePart() = default;

    // When step() has work next; none: nothing until a command or another part wakes it.
    virtual std::optional<Instant> due() const = 0;
    // Does what has fallen due by now; a part that isn't due does nothing.
    virtual void step(Instant now) = 0;
    // The service is quitting: stop what runs on other threads, say what it
    // leaves behind. Nothing is stepped afterwards.
    virtual void quit() {}

protected:
    ServicePart() = default;
    ServicePart(const ServicePart&) = default;
    ServicePart& operator=(const ServicePart&) = default;
};

}  // namespace corvane
