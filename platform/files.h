// File operations whose meaning the agent relies on but whose calls differ by
// system: writing a new file durably, renaming over a target, appending.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/result.h"
#include "platform/owned_handle.h"

namespace corvane::platform {

enum class FileAccess {
    Default,    // the system's defaults for a per-user file
    OwnerOnly,  // readable and writable by the owner alone (files holding secrets)
};

// Creates path, which must not exist yet, writes all bytes and flushes them to disk.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, FileAccess access);

// The whole content of path; nothing when the file doesn't exist. Anything
// but a regular file (a pipe, a device) is an error, found without waiting.
Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path);

// Creates path and any missing folders above it, each readable, writable and
// listable by the owner alone whatever the umask (folders that hold the
// sign-in and the settings). Folders already there are left as they are.
Status create_owner_only_folders(const std::filesystem::path& path);

// Creates a new folder in base, named prefix, a dot and a random suffix, that
// no folder had before: for the owner alone on Linux (mkdtemp); on Windows
// with the access base passes on (a user's temporary folder is theirs alone).
Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& base, std::string_view prefix);

// Renames from over to, replacing to when it exists.
Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// A file opened for appending, created when missing. Move-only; closes on destruction.
class AppendFile {
public:
    static Result<AppendFile> open(const std::filesystem::path& path);

    std::uint64_t size_at_open() const { return size_at_open_; }
    // Writes the whole text or fails.
    Status write(std::string_view bytes);

private:
    AppendFile(OwnedHandle handle, std::uint64_t size) : handle_(std::move(handle)), size_at_open_(size) {}

    OwnedHandle handle_;
    std::uint64_t size_at_open_ = 0;
};

}  // namespace corvane::platform
