// Linux lets other programs rename, move and delete a file that is open, so a
// plain read-only descriptor already shares everything Windows must be asked for.
#include "platform/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.h"
#include "platform/linux/open_regular.h"
#include "platform/linux/statx_facts.h"

namespace corvane::platform {

Result<ReadFile, FileError> ReadFile::open(const std::filesystem::path& path) {
    auto descriptor = open_regular_file(path);
    if (!descriptor) return fail(std::move(descriptor.error()));
    return ReadFile(std::move(*descriptor));
}

Result<FileFacts, FileError> ReadFile::facts() const { return statx_facts(descriptor_of(handle_), "", AT_EMPTY_PATH); }

ReadFile::Read ReadFile::read_at(std::uint64_t offset, char* into, std::size_t count) const {
    Read read;
    while (read.count < count) {
        const ssize_t got = ::pread(descriptor_of(handle_), into + read.count, count - read.count,
                                    static_cast<off_t>(offset + read.count));
        if (got < 0) {
            if (errno == EINTR) continue;
            read.error = file_error(errno);
            break;
        }
        if (got == 0) break;
        read.count += static_cast<std::size_t>(got);
    }
    return read;
}

}  // namespace corvane::platform
