#include <winsock2.h>
#include <ws2tcpip.h>

#include <optional>

#include "devserver/connection_drop.h"

namespace corvane::devserver {
namespace {

std::optional<int> port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return std::nullopt;
}

// Sockets are kernel handles: small multiples of four. Anything else is
// refused by getsockname (not a socket), so trying each value is safe.
constexpr UINT_PTR highest_handle = 1 << 16;

}  // namespace

void shut_connection(int local_port, int remote_port) {
    for (UINT_PTR value = 4; value < highest_handle; value += 4) {
        const auto socket = static_cast<SOCKET>(value);
        sockaddr_storage local{}, remote{};
        int local_size = sizeof(local), remote_size = sizeof(remote);
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0) {
            continue;
        }
        if (port_of(local) == local_port && port_of(remote) == remote_port) {
            shutdown(socket, SD_BOTH);
            return;
        }
    }
}

}  // namespace corvane::devserver
