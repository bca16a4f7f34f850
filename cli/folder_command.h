// `corvane-agent folder`: the saved logs folder, read and changed in
// settings.json under the settings lock, as the service changes it.
#pragma once

#include <optional>
#include <string>

#include "cli/cli_context.h"

namespace corvane::cli {

struct FolderRequest {
    std::optional<std::string> path;  // set the saved logs folder
    bool clear = false;               // forget it
};

// Shows, sets or forgets the saved logs folder in settings.json.
int folder_command(const CliContext& context, const FolderRequest& request);

}  // namespace corvane::cli
