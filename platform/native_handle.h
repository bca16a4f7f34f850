// The system's handle of an open file, as the platform's file classes keep it
// without their headers naming a system type: a file descriptor on Linux, a
// HANDLE on Windows. Both fit a pointer-sized integer, and both systems use
// -1 for "no handle" (INVALID_HANDLE_VALUE is -1 as a pointer).
#pragma once

#include <cstdint>

namespace corvane::platform {

using NativeHandle = std::intptr_t;
inline constexpr NativeHandle no_handle = -1;

}  // namespace corvane::platform
