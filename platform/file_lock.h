// Exclusive whole-file locks taken without waiting. The lock belongs to the
// open file, not to the file on disk: it goes with the process, so a lock file
// left by a crashed run never blocks the next one.
#pragma once

#include <filesystem>
#include <variant>

#include "agent/base/result.h"
#include "platform/owned_handle.h"

namespace corvane::platform {

// Move-only; going frees the lock.
class FileLock {
private:
    friend struct LockAttemptAccess;
    explicit FileLock(OwnedHandle handle) : handle_(std::move(handle)) {}
    OwnedHandle handle_;
};

// Another process (or another open of the file) holds the lock.
struct LockHeldByAnother {};

using LockAttempt = std::variant<FileLock, LockHeldByAnother, Error>;

// Opens or creates path for writing and tries to lock it at once.
LockAttempt try_lock_file(const std::filesystem::path& path);

}  // namespace corvane::platform
