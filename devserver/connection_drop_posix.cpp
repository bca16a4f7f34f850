#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "devserver/connection_drop.h"

namespace corvane::devserver {
namespace {

std::optional<int> port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return std::nullopt;
}

}  // namespace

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
        if (fstat(fd, &facts) != 0 || !S_ISSOCK(facts.st_mode)) continue;
        sockaddr_storage local{}, remote{};
        socklen_t local_size = sizeof(local), remote_size = sizeof(remote);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0) {
            continue;
        }
        if (port_of(local) == local_port && port_of(remote) == remote_port) {
            shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace corvane::devserver
