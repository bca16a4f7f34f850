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
#include "platform/native_handle.h"

namespace corvane::platform {

class ReadFile {
public:
    static Result<ReadFile, FileError> open(const std::filesystem::path& path);

    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&& other) noexcept;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    ~ReadFile();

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
    explicit ReadFile(NativeHandle handle) : handle_(handle) {}

    NativeHandle handle_ = no_handle;
};

}  // namespace corvane::platform
