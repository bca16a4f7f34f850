// The Linux side's shared reading of statx into FileFacts.
#pragma once

#include "platform/file_facts.h"

namespace corvane::platform {

FileError file_error(int error_number);
// statx of path relative to directory (AT_FDCWD, or a descriptor with AT_EMPTY_PATH).
Result<FileFacts, FileError> statx_facts(int directory, const char* path, int flags);

}  // namespace corvane::platform
