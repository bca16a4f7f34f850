// Ending one of the server's own connections with no answer at all, for the
// "drop" fault: httplib doesn't hand its socket to a handler, so the socket is
// found among the process's open sockets by the two ports of the connection.
#pragma once

namespace corvane::devserver {

// Shuts the connection whose local and remote ports these are; does nothing
// when no open socket has them.
void shut_connection(int local_port, int remote_port);

}  // namespace corvane::devserver
