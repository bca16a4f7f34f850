// The last word of a dying process: an unrecoverable fault (an uncaught
// exception, a crash signal) is described to a logger before the handler that
// was in place before runs.
#pragma once

#include <functional>
#include <string_view>

namespace corvane::platform {

// log receives the fault's description with its location. It may run on any
// thread, in a process that is about to die: it must not wait for long.
void install_fault_hook(std::function<void(std::string_view description)> log);

}  // namespace corvane::platform
