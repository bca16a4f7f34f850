/*
 * Answers process and host questions from the kernel and the C library: pid, program path, host
 * name and thread naming.
 */
#include "platform/process.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <system_error>

namespace corvane::platform {

std::uint32_t process_id() { return static_cast<std::uint32_t>(getpid()); }

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    // /proc/self/exe is a link to the running program's file.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail_text(error.message());
    return path;
}

const char* platform_word() { return "linux"; }

std::optional<std::string> host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is kept out of the call, so the zeroed array stays terminated even if a long name
    // is cut without a terminator.
    if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    return std::string(name);
}

void set_current_thread_name(const std::string& name) {
    // Linux keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace corvane::platform
