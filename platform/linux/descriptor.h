// A NativeHandle is a file descriptor on Linux; -1, the failed open's answer,
// is no_handle, so an OwnedHandle takes what open() returns as it is.
#pragma once

#include "platform/native_handle.h"
#include "platform/owned_handle.h"

namespace corvane::platform {

inline int descriptor_of(NativeHandle handle) { return static_cast<int>(handle); }
inline int descriptor_of(const OwnedHandle& handle) { return descriptor_of(handle.get()); }

}  // namespace corvane::platform
