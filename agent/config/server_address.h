// The API server's address as the agent reads it: scheme, host, port and path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct ServerAddress {
    std::string scheme;  // as written
    std::string host;    // as written; brackets kept for IPv6
    std::uint16_t port;  // the explicit port, else 80 or 443
    std::string path;    // as written, without query or fragment
};

// An http or https address with a host, or nothing.
std::optional<ServerAddress> parse_server_address(std::string_view address);

// Whether the address has a user name or password ("user:pass@host") before
// its host, whatever its scheme.
bool has_user_info(std::string_view address);

// The address without its trailing slashes, as every request URL starts.
std::string base_address(std::string_view address);

}  // namespace corvane
