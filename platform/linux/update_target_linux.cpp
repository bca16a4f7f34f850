/*
 * Fixed names of Linux releases, as the update manifest uses them.
 */
#include "platform/update_target.h"

namespace corvane::platform {

const char* update_platform_key() { return "linux-x86_64"; }
const char* update_package_format() { return "makeself"; }

}  // namespace corvane::platform
