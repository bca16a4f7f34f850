/*
 * Fixed names for this build's platform and update package.
 */
#include "platform/update_target.h"

namespace corvane::platform {

const char* update_platform_key() { return "windows-x86_64"; }
const char* update_package_format() { return "nsis"; }

}  // namespace corvane::platform
