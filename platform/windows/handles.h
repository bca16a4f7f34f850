// A NativeHandle is a HANDLE on Windows. The system says "none" two ways:
// INVALID_HANDLE_VALUE (files, which is no_handle) and null (processes,
// threads, events, tokens); owned() takes either as nothing.
#pragma once

#include <windows.h>

#include "platform/owned_handle.h"

namespace corvane::platform {

inline HANDLE handle_of(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline NativeHandle native_of(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }
inline HANDLE handle_of(const OwnedHandle& handle) { return handle_of(handle.get()); }
inline OwnedHandle owned(HANDLE handle) { return OwnedHandle(handle == nullptr ? no_handle : native_of(handle)); }

}  // namespace corvane::platform
