// Opening a file for reading without ever waiting on it. A named pipe or a
// device in a file's place would block the open or the reads (a pipe until a
// writer comes, /dev/zero for ever), and no quit request could stop that
// thread, so the open doesn't wait and only regular files are kept.
#pragma once

#include <filesystem>

#include "agent/base/result.h"
#include "platform/file_facts.h"
#include "platform/owned_handle.h"

namespace corvane::platform {

inline constexpr const char* not_regular_text = "not a regular file (a pipe, a device or a socket)";

// The open descriptor; a folder fails as "Is a directory", anything else that
// isn't a regular file with not_regular_text.
Result<OwnedHandle, FileError> open_regular_file(const std::filesystem::path& path);

}  // namespace corvane::platform
