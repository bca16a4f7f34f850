// The system's disks by drive letter. Only Windows has drive letters; on
// Linux a Wine prefix's are its dosdevices links, which the agent's Wine
// search reads itself.
#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// The roots of the disks that exist ("D:\"), in letter order from C to Z;
// none on a system without drive letters.
std::vector<std::string> drive_roots();

}  // namespace corvane::platform
