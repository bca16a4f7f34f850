/*
 * Routes each request to the settings page's browser address by checking in a fixed order: first
 * the secret in the path, then the Host header, then the Origin header, and last the method and
 * the name under the address. BrowserAddress builds the host, origin and page texts that these
 * checks compare against exactly.
 */
#include "agent/window/browser_guard.h"

#include <fmt/format.h>

#include "agent/base/secret.h"

namespace corvane {

std::string BrowserAddress::host() const { return fmt::format("127.0.0.1:{}", port); }

std::string BrowserAddress::origin() const { return "http://" + host(); }

std::string BrowserAddress::page() const { return fmt::format("{}/{}/", origin(), secret); }

BrowserRoute route_browser_request(const BrowserAddress& address, const BrowserRequest& request) {
    using browser_route::Refused;
    // The secret first: a request without it learns nothing, not even which other check failed.
    std::string_view rest = request.path;
    if (!rest.starts_with('/')) return Refused{"without the page's secret"};
    rest.remove_prefix(1);
    const auto slash = rest.find('/');
    // A path of "/SECRET" with no slash after it is refused just like a wrong secret, so the
    // page's address has to end in a slash. For example, with "/abc/settings.css" the secret part
    // is "abc" and the name is "settings.css".
    if (slash == std::string_view::npos || !same_secret(rest.substr(0, slash), address.secret)) {
        return Refused{"without the page's secret"};
    }
    const std::string_view name = rest.substr(slash + 1);
    if (request.host != address.host()) return Refused{"naming another host"};
    // A request without an Origin header passes this check. Only a message, handled below, must
    // carry one.
    if (request.origin && *request.origin != address.origin()) return Refused{"from another site"};
    if (name == "message") {
        if (request.method != "POST") return Refused{"that would change something without a POST"};
        if (!request.origin) return Refused{"from another site"};
        return browser_route::Message{};
    }
    // Every name other than "message" is served only to a GET. It is then either the view stream
    // or one of the page's fixed file names, and an empty name means the page itself.
    if (request.method != "GET") return Refused{"of a method the page doesn't use"};
    if (name == "events") return browser_route::Events{};
    if (name.empty() || name == "index.html" || name == "settings.css" || name == "settings.js" ||
        name == "browser.js") {
        return browser_route::File{std::string(name)};
    }
    return Refused{"for nothing the page has"};
}

}  // namespace corvane
