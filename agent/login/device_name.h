// The name this computer is signed in under, shown on the player's dashboard.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"

namespace corvane {

// Cleans a raw machine name: trimmed, without a ".local" ending, at most 64
// characters with control characters dropped, "this computer" when empty.
std::string clean_device_name(const std::optional<std::string>& raw);

// COMPUTERNAME when set and valid Unicode, else the host name.
std::string device_name(const platform::EnvLookup& env);

}  // namespace corvane
