// The log is opened sharing read, write and delete, so the game can go on
// writing it and anyone may rename or delete it while it is read. Reads name
// their offset, so the handle has no position to keep.
#include "platform/read_file.h"

#include <algorithm>
#include <utility>

#include "platform/windows/file_handles.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

Result<ReadFile, FileError> ReadFile::open(const std::filesystem::path& path) {
    auto handle = open_regular_file(path);
    if (!handle) return fail(std::move(handle.error()));
    return ReadFile(std::move(*handle));
}

Result<FileFacts, FileError> ReadFile::facts() const { return handle_facts(handle_of(handle_)); }

ReadFile::Read ReadFile::read_at(std::uint64_t offset, char* into, std::size_t count) const {
    Read read;
    while (read.count < count) {
        const std::uint64_t at = offset + read.count;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - read.count, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(handle_of(handle_), into + read.count, wanted, &got, &position)) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF) read.error = file_error(error);
            break;
        }
        if (got == 0) break;
        read.count += got;
    }
    return read;
}

}  // namespace corvane::platform
