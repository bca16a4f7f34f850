// What the settings window's program answered when asked for its web view's
// version at start: the version, or why there is none (the program or one of
// its libraries missing, a crash, an answer of another form). Pure.
#pragma once

#include <string>

#include "agent/base/result.h"
#include "platform/run_program.h"

namespace corvane {

Result<std::string> web_view_version_of(const platform::ProgramRun& run);

}  // namespace corvane
