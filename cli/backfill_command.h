// corvane-agent backfill: the older-logs upload in the foreground. `list`
// shows the listing the tray's settings show; `upload` sends the chosen logs
// (or every log that can go up) into a backfill session, and `resume`
// carries on the run that stopped. Ctrl-C stops a run and keeps its progress
// for `resume`; a run going on elsewhere on the computer is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_context.h"

namespace corvane::cli {

// Some chosen logs didn't go up (passed over, or unreadable to the processor).
inline constexpr int exit_not_all_up = 3;
inline constexpr int exit_stopped = 130;

int backfill_list_command(const CliContext& context, bool as_json);

struct BackfillUploadRequest {
    std::vector<std::filesystem::path> paths;
    bool all = false;
    bool carry_on = false;
    std::string visibility = "party";
};

int backfill_upload_command(const CliContext& context, const BackfillUploadRequest& request);

}  // namespace corvane::cli
