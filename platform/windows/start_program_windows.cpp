// The setup program starts detached: no console, no inherited handles, a
// process group of its own and, where the job this process runs in allows
// it, outside that job, so that closing this program doesn't end it.
#include "platform/start_program.h"

#include <windows.h>

#include "platform/windows/command_line.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

Status start_detached_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& working_folder) {
    std::wstring line = command_line(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const DWORD detached = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    for (const DWORD flags : {detached | CREATE_BREAKAWAY_FROM_JOB, detached}) {
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, working_folder.c_str(),
                           &startup, &started)) {
            // Nothing here waits for the program: its handles go at once.
            const OwnedHandle thread = owned(started.hThread);
            const OwnedHandle process = owned(started.hProcess);
            return {};
        }
        // A job that forbids leaving it answers "access denied" to the first try.
        if (GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    return fail_text(system_error_text(GetLastError()));
}

Result<std::filesystem::path> temporary_folder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    if (error) return fail_text(error.message());
    return folder;
}

}  // namespace corvane::platform
