// A NativeHandle is a file descriptor on Linux.
#pragma once

#include "platform/native_handle.h"

namespace corvane::platform {

inline int descriptor_of(NativeHandle handle) { return static_cast<int>(handle); }

}  // namespace corvane::platform
