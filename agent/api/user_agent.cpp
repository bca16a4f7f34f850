#include "agent/api/user_agent.h"

#include <fmt/format.h>

#include "agent/base/build_settings.h"
#include "platform/process.h"

namespace corvane {

std::string user_agent(bool is_tray) {
    return fmt::format("corvane-agent/{} ({}; {})", program_version, platform::platform_word(), is_tray ? "tray" : "cli");
}

}  // namespace corvane
