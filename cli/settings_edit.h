// A change the command line makes to settings.json, through the settings
// store's one read-change-save, with its failure said on the error stream.
#pragma once

#include <functional>

#include "agent/config/settings.h"
#include "cli/cli_context.h"

namespace corvane::cli {

// False when the settings can't be read or saved; that is said on the error stream.
bool edit_settings_or_say(const CliContext& context, const ConfigFolder& folder,
                          const std::function<void(Settings&)>& change);

}  // namespace corvane::cli
