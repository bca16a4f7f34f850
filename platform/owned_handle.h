// One open system handle, owned: a file descriptor on Linux, a HANDLE on
// Windows. It is closed once, when its owner goes or when another handle is
// moved into it; a moved-from one holds nothing. Every platform source keeps
// what it opens in one of these, so none writes a close of its own. Used by
// one thread at a time, like the object that holds it.
#pragma once

#include <utility>

#include "agent/base/result.h"
#include "platform/native_handle.h"

namespace corvane::platform {

class OwnedHandle {
public:
    OwnedHandle() = default;
    // no_handle (or, on Windows, a null HANDLE: see windows/handles.h) holds nothing.
    explicit OwnedHandle(NativeHandle handle) noexcept : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    bool is_open() const { return handle_ != no_handle; }
    NativeHandle get() const { return handle_; }
    // Hands the handle over; this one then holds nothing.
    NativeHandle release() noexcept { return std::exchange(handle_, no_handle); }
    // Closes it now and says what the system said: a written file's close can
    // report a write the system had held back. Closing nothing succeeds.
    Status close();
    // Closes it now where nothing could be done about a failed close.
    void reset() noexcept;

private:
    NativeHandle handle_ = no_handle;
};

}  // namespace corvane::platform
