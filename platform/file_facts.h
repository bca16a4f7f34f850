// What the system tells about a file, read through links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "agent/base/clock.h"
#include "agent/base/result.h"

namespace corvane::platform {

struct FileFacts {
    bool is_file = false;
    bool is_folder = false;
    std::uint64_t size = 0;
    std::optional<WallTime> created;  // when the file system records it
    WallTime modified;
};

Result<FileFacts> file_facts(const std::filesystem::path& path);

}  // namespace corvane::platform
