/*
 * Builds the extended startup info for one CreateProcessW. The standard handles go into
 * STARTUPINFOW, and the distinct usable ones into a list of handles to inherit, which has one
 * attribute. The list's bytes live in attributes_ and point into handles_; both belong to the heap
 * object, whose destructor frees the list.
 */
#include <fmt/format.h>

#include <algorithm>

#include "platform/windows/child_startup.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

Result<std::unique_ptr<ChildStartup>> ChildStartup::make(HANDLE input, HANDLE output, HANDLE error) {
    std::unique_ptr<ChildStartup> startup(new ChildStartup());
    STARTUPINFOW& info = startup->info_.StartupInfo;
    // cb must be the size of the extended structure, so that it is read as STARTUPINFOEXW.
    info.cb = sizeof startup->info_;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = input;
    info.hStdOutput = output;
    info.hStdError = error;
    // The list may name a handle once only.
    for (const HANDLE handle : {input, output, error}) {
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
        if (std::find(startup->handles_.begin(), startup->handles_.end(), handle) == startup->handles_.end()) {
            startup->handles_.push_back(handle);
        }
    }
    const auto failed = [](const char* step) {
        return fail_text(
            fmt::format("can't list the handles a child inherits ({}): {}", step, system_error_text(GetLastError())));
    };
    SIZE_T size = 0;
    // With a null list the call only reports the size needed; it is expected to fail, so its
    // result goes unchecked.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    startup->attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(startup->attributes_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return failed("making the list");
    // The list is set only once it is made, so a failure above leaves the destructor nothing to
    // delete. A failure below still has the list deleted.
    startup->info_.lpAttributeList = list;
    // With no handles the attribute stays unset, and inherits_handles says FALSE.
    if (!startup->handles_.empty() &&
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, startup->handles_.data(),
                                   startup->handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
        return failed("adding the handles");
    }
    return startup;
}

ChildStartup::~ChildStartup() {
    if (info_.lpAttributeList != nullptr) DeleteProcThreadAttributeList(info_.lpAttributeList);
}

}  // namespace corvane::platform
