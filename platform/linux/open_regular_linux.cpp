/*
 * Opens a path read-only and keeps the descriptor only when fstat shows a regular file. A folder
 * fails with EISDIR's text, and anything else fails with not_regular_text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/open_regular.h"
#include "platform/linux/statx_facts.h"

namespace corvane::platform {

Result<OwnedHandle, FileError> open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. fstat then checks the opened descriptor itself,
    // so the file tested is the file returned.
    OwnedHandle descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!descriptor.is_open()) return fail(file_error(errno));
    struct stat info {};
    if (::fstat(descriptor_of(descriptor), &info) != 0) return fail(file_error(errno));
    if (S_ISREG(info.st_mode)) return descriptor;
    if (S_ISDIR(info.st_mode)) return fail(file_error(EISDIR));
    return fail(FileError{FileError::Kind::Other, not_regular_text});
}

}  // namespace corvane::platform
