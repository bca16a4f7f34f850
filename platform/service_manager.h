// The service manager that started this process, if one did (the user's
// systemd on Linux): it is told when the program is ready, what it is doing,
// that it is still alive and that it is stopping; and it may have connected a
// standard stream to its journal, which stamps every line with the time itself.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "agent/base/result.h"
#include "platform/environment.h"

namespace corvane::platform {

// Sends one notice ("READY=1", "STATUS=…", "WATCHDOG=1", "STOPPING=1").
// False when no manager listens for notices from this process.
Result<bool> notify_service_manager(std::string_view notice);

// The time within which the manager wants to hear "WATCHDOG=1" again, or
// nothing when it watches no process or another one.
std::optional<std::chrono::microseconds> service_watchdog_limit();

enum class StandardStream { Output, Error };

// Whether the journal reads the stream (the manager names the stream it
// connected in JOURNAL_STREAM). A stream redirected elsewhere by the
// program's own start command is not the journal's.
bool stream_goes_to_journal(StandardStream stream, const EnvLookup& env);

}  // namespace corvane::platform
