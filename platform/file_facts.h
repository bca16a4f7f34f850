// What the system tells about a file, read through links, and the facts of
// the file system a folder lies on.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/base/clock.h"
#include "agent/base/result.h"

namespace corvane::platform {

// Which file this is, whatever its name: the volume and the file's number on
// it. On Windows these are the volume serial number and the 64-bit file index;
// on Linux the device and the inode number, which mean the same thing: a
// number no other file on that device has while this one exists, kept across
// renames and moves within the volume.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// Why a file couldn't be reached. Gone covers what another program does to a
// log: it is missing, its deletion is pending, or it is held without sharing.
struct FileError {
    enum class Kind { Gone, Other };
    Kind kind = Kind::Other;
    std::string text;
    bool gone() const { return kind == Kind::Gone; }
};

struct FileFacts {
    bool is_file = false;
    bool is_folder = false;
    std::uint64_t size = 0;
    std::optional<WallTime> created;  // when the file system records it
    WallTime modified;
    FileIdentity identity;
};

Result<FileFacts, FileError> file_facts(const std::filesystem::path& path);

// Whether the file system under a folder keeps file identities that survive
// renames and are never shared by two files at once, and records creation
// times, so that a file can be recognised by them. Windows asks whether the
// volume is NTFS (and says no under Wine); see the Linux side for its rule.
bool stable_file_identities(const std::filesystem::path& folder);

}  // namespace corvane::platform
