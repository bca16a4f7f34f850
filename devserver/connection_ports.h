// The two ports of a connected socket, on either system's socket interface,
// for finding one of the server's own connections (connection_drop.h).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <optional>

namespace corvane::devserver {

inline std::optional<int> port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return std::nullopt;
}

// Whether socket is connected with these local and remote ports.
template <class Socket, class Length>
bool has_ports(Socket socket, int local_port, int remote_port) {
    sockaddr_storage local{}, remote{};
    Length local_size = sizeof(local), remote_size = sizeof(remote);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0) {
        return false;
    }
    return port_of(local) == local_port && port_of(remote) == remote_port;
}

}  // namespace corvane::devserver
