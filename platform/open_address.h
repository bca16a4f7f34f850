// Opening a web address with the system's default handler.
#pragma once

#include <string>

#include "agent/base/result.h"

namespace corvane::platform {

// Hands address to the system's opener without waiting for the browser.
Status open_address(const std::string& address);

}  // namespace corvane::platform
