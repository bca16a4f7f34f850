// The one way the program starts a thread of its own: named for debuggers and
// crash reports (cut to the system's limit), and started in one call whose
// failure (the system has no thread or memory left for it) comes back as an
// Error rather than as an exception out of the caller. The caller owns the
// thread it gets, to join or detach.
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "agent/base/result.h"
#include "platform/process.h"

namespace corvane::platform {

template <typename Body>
Result<std::thread> start_named_thread(std::string name, Body body) {
    try {
        return std::thread([name = std::move(name), body = std::move(body)]() mutable {
            set_current_thread_name(name);
            body();
        });
    } catch (const std::system_error& failure) {
        return fail_text(failure.what());
    }
}

}  // namespace corvane::platform
