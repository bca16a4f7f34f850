// A switch the command line sets in settings.json: read, changed and saved
// under the settings lock, as the tray's service does, so that neither loses
// the other's change.
#pragma once

#include <functional>

#include "agent/config/settings.h"
#include "cli/cli_context.h"

namespace corvane::cli {

// False when the settings can't be read or saved; that is said on the error stream.
bool edit_settings(const CliContext& context, const ConfigFolder& folder, const std::function<void(Settings&)>& change);

}  // namespace corvane::cli
