/*
 * Looks through the descriptors listed in /proc/self/fd for the socket connected with both given
 * ports and shuts both directions of it. Only the first match is shut.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "devserver/connection_drop.h"
#include "devserver/connection_ports.h"

namespace corvane::devserver {

// The process's open descriptors are listed in /proc/self/fd.
void shut_connection(int local_port, int remote_port) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        struct stat facts {};
        // fstat screens out the directory's own descriptor and every other non-socket before any
        // port lookup is tried.
        if (fstat(fd, &facts) != 0 || !S_ISSOCK(facts.st_mode)) continue;
        if (has_ports<int, socklen_t>(fd, local_port, remote_port)) {
            shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace corvane::devserver
