// What the fault hook of every system shares: the logger, told of the first
// fault only, and the C++ side (an exception nobody caught), described and
// handed to the terminate handler that was in place before. Each system's
// fault_hook source adds its own crash handler beside it.
#pragma once

#include <functional>
#include <string_view>

namespace corvane::platform::fault_report {

// Keeps log for the life of the process and puts the terminate handler in place.
void install(std::function<void(std::string_view description)> log);
// Tells the logger of a fault, unless one was told already.
void once(std::string_view description);

}  // namespace corvane::platform::fault_report
