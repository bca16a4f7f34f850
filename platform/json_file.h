// The agent's JSON state files (uploads.json, updates.json, the older-logs
// upload's progress): read whole, where a missing file is nothing, and
// written by the safe write into a folder made when it is missing. Errors
// give the cause; the folder's error names the folder, the rest leave naming
// the file to the caller.
#pragma once

#include <filesystem>
#include <optional>

#include "agent/base/json_text.h"
#include "agent/base/result.h"

namespace corvane::platform {

Result<std::optional<Json>> read_json_file(const std::filesystem::path& path);
Status write_json_file(const std::filesystem::path& path, const Json& value);

}  // namespace corvane::platform
