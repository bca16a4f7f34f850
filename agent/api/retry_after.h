// The wait a server asks for in its Retry-After header, in seconds only.
#pragma once

#include <optional>
#include <string>

#include "agent/base/clock.h"

namespace corvane {

// No header, or one that isn't a plain number of seconds (an optional "+"
// and decimal digits, white space around), gives 60 s; an HTTP date is not
// read. The wait is then kept between 1 s and longest.
Duration retry_after_wait(const std::optional<std::string>& header, Duration longest);

}  // namespace corvane
