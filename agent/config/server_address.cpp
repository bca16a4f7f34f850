/*
 * Splits an address by hand into scheme, authority and path, accepting only http or https with a
 * non-empty host. Two small helpers work on the raw text instead.
 */
#include "agent/config/server_address.h"

#include "agent/base/text.h"

namespace corvane {

namespace {

bool is_scheme_char(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<ServerAddress> parse_server_address(std::string_view address) {
    // The first colon ends the scheme, which must start with a letter. Its case is kept in
    // parsed.scheme but compared lowercased.
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    ServerAddress parsed;
    parsed.scheme = std::string(address.substr(0, colon));
    for (size_t i = 0; i < parsed.scheme.size(); ++i) {
        if (!is_scheme_char(parsed.scheme[i], i == 0)) return std::nullopt;
    }
    const std::string scheme = to_lower_ascii(parsed.scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;

    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    const auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view after = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host;
    std::string_view port_text;
    // A bracketed IPv6 host keeps its brackets, and only ":port" may follow the "]"; "[::1]x" is
    // rejected.
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view tail = authority.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':') return std::nullopt;
            port_text = tail.substr(1);
        }
    } else {
        const auto port_colon = authority.find(':');
        host = authority.substr(0, port_colon);
        if (port_colon != std::string_view::npos) port_text = authority.substr(port_colon + 1);
    }
    if (host.empty() || host == "[]") return std::nullopt;
    parsed.host = std::string(host);

    parsed.port = scheme == "https" ? 443 : 80;
    if (!port_text.empty()) {
        std::uint32_t port = 0;
        for (char c : port_text) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + std::uint32_t(c - '0');
            if (port > 65535) return std::nullopt;
        }
        parsed.port = static_cast<std::uint16_t>(port);
    }
    parsed.path = std::string(after.substr(0, after.find_first_of("?#")));
    return parsed;
}

bool has_user_info(std::string_view address) {
    const auto start = address.find("://");
    // Without "://", the whole text is searched for "@".
    if (start == std::string_view::npos) return address.find('@') != std::string_view::npos;
    const std::string_view rest = address.substr(start + 3);
    return rest.substr(0, rest.find_first_of("/?#")).find('@') != std::string_view::npos;
}

std::string base_address(std::string_view address) {
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    return std::string(address);
}

}  // namespace corvane
