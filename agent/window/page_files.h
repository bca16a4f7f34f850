// The settings page as it is built into the program (agent/window/page,
// byte for byte), how the private scheme answers each request for it, and
// the checks a web view host makes on what the page does: where it may
// navigate and which messages it may send. Pure; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "agent/window/message.h"

namespace corvane {

// The HTML document, the style sheet and the script, in that order.
const std::array<std::string_view, 3>& built_in_page_files();

inline constexpr std::string_view page_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";
inline constexpr std::string_view page_start_url = "corvane://localhost/";
inline constexpr std::size_t page_message_limit = 256;

struct PageAnswer {
    int status = 200;
    std::string_view body;  // empty for a refusal
    // Content-Type, Content-Security-Policy, X-Content-Type-Options and
    // Cache-Control, on every answer, refusals too.
    std::vector<std::pair<std::string_view, std::string_view>> headers;
};

// GET of "", "/", "/index.html", "/settings.css" or "/settings.js"; any
// other path is 404 and any other method 405. path is the URL's path only.
PageAnswer answer_page_request(std::string_view method, std::string_view path);

// Whether the address is the settings page's own (either form a host shows it in).
bool is_settings_page(std::string_view url);

// For the log: at most 100 characters, a longer address cut to 99 and "…".
std::string shortened_url(std::string_view url);

// What became of a message the page posted: the message, or the line for
// the log saying why it was dropped.
using PageMessage = std::variant<Message, std::string>;
PageMessage check_page_message(std::string_view sender_url, std::string_view body);

}  // namespace corvane
