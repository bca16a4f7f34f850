// The one way the agent writes its own files: whole, under a temporary name
// in the same folder, then renamed over the target. A reader sees the old file
// or the new one, never a part; two processes writing at once each land whole
// and the last rename wins.
#pragma once

#include <filesystem>
#include <string_view>

#include "agent/base/result.h"
#include "platform/files.h"

namespace corvane::platform {

// The temporary name of the next safe write of target, for this process.
// Exposed for tests; each call of safe_write takes the next number.
std::filesystem::path safe_write_temporary(const std::filesystem::path& target, std::uint64_t number);

// Writes bytes to target as described above. The folder must exist. On
// failure the target is untouched and no temporary file is left behind.
Status safe_write(const std::filesystem::path& target, std::string_view bytes, FileAccess access = FileAccess::Default);

}  // namespace corvane::platform
