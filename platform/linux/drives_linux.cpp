// Linux has one tree of folders and no drive letters.
#include "platform/drives.h"

namespace corvane::platform {

std::vector<std::string> drive_roots() { return {}; }

}  // namespace corvane::platform
