/*
 * close reports a failed CloseHandle, while reset ignores it. Both release first, so the handle is
 * no longer open either way.
 */
#include "platform/owned_handle.h"

#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

Status OwnedHandle::close() {
    if (!is_open()) return {};
    if (!CloseHandle(handle_of(release()))) return fail_text(system_error_text(GetLastError()));
    return {};
}

void OwnedHandle::reset() noexcept {
    if (is_open()) CloseHandle(handle_of(release()));
}

}  // namespace corvane::platform
