/*
 * Builds the user agent from the program version, the platform word and "tray" or "cli".
 */
#include "agent/api/user_agent.h"

#include <fmt/format.h>

#include "agent/base/build_settings.h"
#include "platform/process.h"

namespace corvane {

std::string user_agent(FrontEnd front_end) {
    return fmt::format("corvane-agent/{} ({}; {})", program_version, platform::platform_word(),
                       front_end == FrontEnd::Tray ? "tray" : "cli");
}

}  // namespace corvane
