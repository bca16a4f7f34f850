// The agent isn't a Windows service: the tray program starts it, and no
// service manager listens for notices or keeps a journal of its streams.
#include "platform/service_manager.h"

namespace corvane::platform {

Result<bool> notify_service_manager(std::string_view) { return false; }

std::optional<std::chrono::microseconds> service_watchdog_limit() { return std::nullopt; }

bool stream_goes_to_journal(StandardStream, const EnvLookup&) { return false; }

}  // namespace corvane::platform
