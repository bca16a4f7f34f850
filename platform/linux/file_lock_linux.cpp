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
    static FileLock make(OwnedHandle descriptor) { return FileLock(std::move(descriptor)); }
};

LockAttempt try_lock_file(const std::filesystem::path& path) {
    OwnedHandle descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!descriptor.is_open()) return Error{error_text(errno)};
    if (::flock(descriptor_of(descriptor), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return LockHeldByAnother{};
        return Error{error_text(errno)};
    }
    return LockAttemptAccess::make(std::move(descriptor));
}

}  // namespace corvane::platform
