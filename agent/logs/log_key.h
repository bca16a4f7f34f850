// A log's key: which file it is across renames and moves, as the upload
// state files record it.
#pragma once

#include <cstdint>
#include <string>

#include "agent/base/clock.h"
#include "platform/file_facts.h"

namespace corvane {

// FNV-1a over the volume (8 bytes), the file index (8 bytes) and the creation
// time in nanoseconds since 1970 (16 bytes, signed), all little-endian.
std::uint64_t log_key(const platform::FileIdentity& identity, WallTime created);

// 16 lower-case hexadecimal digits.
std::string key_text(std::uint64_t key);

}  // namespace corvane
