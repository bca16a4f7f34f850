// Requests to end the process from outside (Ctrl-C, a termination request).
#pragma once

#include <functional>

#include "agent/base/result.h"

namespace corvane::platform {

// Calls on_request on a thread of its own for every request, with the count
// of requests so far (1 for the first). Call it before starting other threads:
// on Linux the signals are taken away from every thread started afterwards.
Status listen_for_end_requests(std::function<void(int count)> on_request);

}  // namespace corvane::platform
