// flock() locks the open file description, which is what makes the lock die
// with the process and stay independent of the file's content.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.h"
#include "platform/linux/error_text.h"

namespace corvane::platform {

struct LockAttemptAccess {
    static FileLock make(int descriptor) { return FileLock(descriptor); }
};

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (handle_ != no_handle) ::close(descriptor_of(handle_));
        handle_ = std::exchange(other.handle_, no_handle);
    }
    return *this;
}

FileLock::~FileLock() {
    if (handle_ != no_handle) ::close(descriptor_of(handle_));
}

LockAttempt try_lock_file(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return Error{error_text(errno)};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) return LockHeldByAnother{};
        return Error{error_text(error)};
    }
    return LockAttemptAccess::make(descriptor);
}

}  // namespace corvane::platform
