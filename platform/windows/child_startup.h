// How this program starts a child with its standard handles: the three given
// (input, output, error) and no other handle of this process. Without the
// handle list every inheritable handle goes along, such as a pipe made for
// another child at the same moment, or this program's own output when it is
// inheritable, and a child that outlives its use keeps whoever reads that
// pipe waiting for its end. Made and used on one thread, for one
// CreateProcessW that passes info() with EXTENDED_STARTUPINFO_PRESENT and
// inherits handles; it fails when the system can't make the list.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "agent/base/result.h"

namespace corvane::platform {

class ChildStartup {
public:
    // Each handle must be inheritable; the same one may stand for two
    // streams, and a missing one (null or INVALID_HANDLE_VALUE) is left out.
    static Result<std::unique_ptr<ChildStartup>> make(HANDLE input, HANDLE output, HANDLE error);
    ~ChildStartup();
    ChildStartup(const ChildStartup&) = delete;
    ChildStartup& operator=(const ChildStartup&) = delete;

    STARTUPINFOW* info() { return &info_.StartupInfo; }
    // What CreateProcessW's bInheritHandles must say: with no handle at all
    // the list is empty, and an empty list would let every handle through.
    BOOL inherits_handles() const { return handles_.empty() ? FALSE : TRUE; }

private:
    ChildStartup() = default;

    STARTUPINFOEXW info_{};
    // The attribute list points into handles_: neither moves once made.
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> attributes_;
};

}  // namespace corvane::platform
