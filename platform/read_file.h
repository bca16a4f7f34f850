// A file opened for reading only, in a way that leaves other programs free to
// write, rename, move or delete it while it is open (on Windows: sharing read,
// write and delete). The combat log follower reads the game's log this way.
// Only a regular file opens: a pipe or a device in its place is an error, found
// without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "agent/base/result.h"
#include "platform/file_facts.h"
#include "platform/owned_handle.h"

namespace corvane::platform {

// Move-only; closes the file when it goes.
class ReadFile {
public:
    static Result<ReadFile, FileError> open(const std::filesystem::path& path);

    // The facts of the open file itself, wherever it has gone since.
    Result<FileFacts, FileError> facts() const;
    // What a read gave: the bytes read before the end of the file or an error.
    struct Read {
        std::size_t count = 0;
        std::optional<FileError> error;
    };
    // Reads up to count bytes at offset; fewer at the end of the file or on an error.
    Read read_at(std::uint64_t offset, char* into, std::size_t count) const;

private:
    explicit ReadFile(OwnedHandle handle) : handle_(std::move(handle)) {}

    OwnedHandle handle_;
};

}  // namespace corvane::platform
