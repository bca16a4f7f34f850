#include "devserver/connection_drop.h"
#include "devserver/connection_ports.h"

namespace corvane::devserver {
namespace {

// Sockets are kernel handles: small multiples of four. Anything else is
// refused by getsockname (not a socket), so trying each value is safe.
constexpr UINT_PTR highest_handle = 1 << 16;

}  // namespace

void shut_connection(int local_port, int remote_port) {
    for (UINT_PTR value = 4; value < highest_handle; value += 4) {
        const auto socket = static_cast<SOCKET>(value);
        if (has_ports<SOCKET, int>(socket, local_port, remote_port)) {
            shutdown(socket, SD_BOTH);
            return;
        }
    }
}

}  // namespace corvane::devserver
