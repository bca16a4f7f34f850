// Linux lets other programs rename, move and delete a file that is open, so a
// plain read-only descriptor already shares everything Windows must be asked for.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/open_regular.h"
#include "platform/linux/statx_facts.h"
#include "platform/read_file.h"

namespace corvane::platform {

Result<ReadFile, FileError> ReadFile::open(const std::filesystem::path& path) {
    auto descriptor = open_regular_file(path);
    if (!descriptor) return fail(std::move(descriptor.error()));
    return ReadFile(*descriptor);
}

ReadFile::ReadFile(ReadFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

ReadFile::~ReadFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

Result<FileFacts, FileError> ReadFile::facts() const { return statx_facts(descriptor_, "", AT_EMPTY_PATH); }

ReadFile::Read ReadFile::read_at(std::uint64_t offset, char* into, std::size_t count) const {
    Read read;
    while (read.count < count) {
        const ssize_t got =
            ::pread(descriptor_, into + read.count, count - read.count, static_cast<off_t>(offset + read.count));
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
