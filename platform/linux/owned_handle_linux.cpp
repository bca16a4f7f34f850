// close() frees the descriptor even when it fails; EINTR only says the flush
// behind it was interrupted, so it is no failure here and never a reason to
// close again (the number may already belong to another open).
#include "platform/owned_handle.h"

#include <unistd.h>

#include <cerrno>

#include "platform/linux/descriptor.h"
#include "platform/linux/error_text.h"

namespace corvane::platform {

Status OwnedHandle::close() {
    if (!is_open()) return {};
    if (::close(descriptor_of(release())) != 0 && errno != EINTR) return fail_text(error_text(errno));
    return {};
}

void OwnedHandle::reset() noexcept {
    if (is_open()) ::close(descriptor_of(release()));
}

}  // namespace corvane::platform
