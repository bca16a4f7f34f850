// The service's state in one line, for the log and the terminal alike.
#pragma once

#include <string>

#include "agent/service/service_status.h"

namespace corvane {

// One line that sums a status up for the log, for instance
// "state: signed in; uploading waiting; logs folder found".
std::string state_line(const ServiceStatus& status);

}  // namespace corvane
