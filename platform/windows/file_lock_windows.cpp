// LockFileEx locks a range of the open file for that handle: it goes when the
// handle is closed or the process ends, and another handle, in this process
// or another, is refused with ERROR_LOCK_VIOLATION.
#include "platform/file_lock.h"

#include <utility>

#include "platform/windows/file_handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

struct LockAttemptAccess {
    static FileLock make(HANDLE handle) { return FileLock(native_of(handle)); }
};

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (handle_ != no_handle) CloseHandle(handle_of(handle_));
        handle_ = std::exchange(other.handle_, no_handle);
    }
    return *this;
}

FileLock::~FileLock() {
    if (handle_ != no_handle) CloseHandle(handle_of(handle_));
}

LockAttempt try_lock_file(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share_everything, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Error{system_error_text(GetLastError())};
    OVERLAPPED whole_file{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole_file)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockHeldByAnother{};
        return Error{system_error_text(error)};
    }
    return LockAttemptAccess::make(handle);
}

}  // namespace corvane::platform
