// LockFileEx locks a range of the open file for that handle: it goes when the
// handle is closed or the process ends, and another handle, in this process
// or another, is refused with ERROR_LOCK_VIOLATION.
#include "platform/file_lock.h"

#include <utility>

#include "platform/windows/file_handles.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

struct LockAttemptAccess {
    static FileLock make(OwnedHandle handle) { return FileLock(std::move(handle)); }
};

LockAttempt try_lock_file(const std::filesystem::path& path) {
    OwnedHandle handle = owned(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share_everything, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.is_open()) return Error{system_error_text(GetLastError())};
    OVERLAPPED whole_file{};
    if (!LockFileEx(handle_of(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole_file)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockHeldByAnother{};
        return Error{system_error_text(error)};
    }
    return LockAttemptAccess::make(std::move(handle));
}

}  // namespace corvane::platform
