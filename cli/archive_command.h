#pragma once

#include <cstdint>
#include <optional>

#include "cli/cli_context.h"

namespace corvane::cli {

struct ArchiveRequest {
    enum class Action { On, Off, Status };
    Action action = Action::Status;
    std::uint64_t minutes = 720;  // for On
};

// Turns archiving on (with the minimum age in minutes) or off in settings.json,
// as the tray's switch does, or shows what the archive holds and what it would
// move now. `corvane-agent run` does the passes.
int archive_command(const CliContext& context, const ArchiveRequest& request);

}  // namespace corvane::cli
