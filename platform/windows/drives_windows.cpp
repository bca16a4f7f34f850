#include "platform/drives.h"

#include <windows.h>

namespace corvane::platform {

// A and B were floppy drives and are never searched.
std::vector<std::string> drive_roots() {
    const DWORD present = GetLogicalDrives();
    std::vector<std::string> roots;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if ((present & (DWORD{1} << (letter - 'A'))) != 0) roots.push_back(std::string{letter, ':', '\\'});
    }
    return roots;
}

}  // namespace corvane::platform
