// Shows a file selected in its folder, in Explorer.
#pragma once

#include <filesystem>

#include "agent/base/result.h"

namespace corvane {

// Starts Explorer on the file and doesn't wait for it. The error is the
// system's words.
Status show_in_explorer(const std::filesystem::path& file);

}  // namespace corvane
