// Which requests the settings page's address in the player's browser
// answers. The address is http://127.0.0.1:PORT/SECRET/ with a fresh random
// secret; any page of any site can make a browser send requests to it, so
// every request must name the secret, name exactly this host (a site whose
// name points at 127.0.0.1 is refused), and come from no other origin; the
// one request that changes anything is a POST of a message from this origin.
// Everything else is refused, with a reason for the log that never holds the
// secret. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvane {

struct BrowserAddress {
    std::uint16_t port = 0;
    std::string secret;

    std::string host() const;    // "127.0.0.1:PORT", as the Host header must say it
    std::string origin() const;  // "http://127.0.0.1:PORT"
    std::string page() const;    // the page's address, with the secret
};

struct BrowserRequest {
    std::string_view method;
    std::string_view path;  // without the query
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
};

namespace browser_route {
// One of the page's files, by its name under the address.
struct File {
    std::string name;
    bool operator==(const File&) const = default;
};
// The stream of views.
struct Events {
    bool operator==(const Events&) const = default;
};
// A message from the page, in the request's body.
struct Message {
    bool operator==(const Message&) const = default;
};
struct Refused {
    std::string reason;  // for the log: "without the page's secret"
    bool operator==(const Refused&) const = default;
};
}  // namespace browser_route
using BrowserRoute =
    std::variant<browser_route::File, browser_route::Events, browser_route::Message, browser_route::Refused>;

BrowserRoute route_browser_request(const BrowserAddress& address, const BrowserRequest& request);

}  // namespace corvane
