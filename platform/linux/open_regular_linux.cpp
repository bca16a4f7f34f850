#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/linux/open_regular.h"
#include "platform/linux/statx_facts.h"

namespace corvane::platform {

Result<int, FileError> open_regular_file(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return fail(file_error(errno));
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        const int error = errno;
        ::close(descriptor);
        return fail(file_error(error));
    }
    if (S_ISREG(info.st_mode)) return descriptor;
    ::close(descriptor);
    if (S_ISDIR(info.st_mode)) return fail(file_error(EISDIR));
    return fail(FileError{FileError::Kind::Other, not_regular_text});
}

}  // namespace corvane::platform
