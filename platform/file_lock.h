// Exclusive whole-file locks taken without waiting. The lock belongs to the
// open file, not to the file on disk: it goes with the process, so a lock file
// left by a crashed run never blocks the next one.
#pragma once

#include <filesystem>
#include <variant>

#include "agent/base/result.h"
#include "platform/native_handle.h"

namespace corvane::platform {

class FileLock {
public:
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();  // frees the lock

private:
    friend struct LockAttemptAccess;
    explicit FileLock(NativeHandle handle) : handle_(handle) {}
    NativeHandle handle_ = no_handle;
};

// Another process (or another open of the file) holds the lock.
struct LockHeldByAnother {};

using LockAttempt = std::variant<FileLock, LockHeldByAnother, Error>;

// Opens or creates path for writing and tries to lock it at once.
LockAttempt try_lock_file(const std::filesystem::path& path);

}  // namespace corvane::platform
