/*
 * Serves the built-in page files to the private scheme and screens what the page posts.
 * answer_page_request maps a GET path to one of the three built-in files. answer puts the same
 * four headers on every reply, refusals included. check_page_message checks the sender's address,
 * then the size, then the parse, and returns either the Message or a line for the log.
 */
#include "agent/window/page_files.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane {

namespace {

constexpr std::string_view text_type = "text/plain; charset=utf-8";

PageAnswer answer(int status, std::string_view type, std::string_view body) {
    return {status,
            body,
            {{"Content-Type", type},
             {"Content-Security-Policy", page_policy},
             {"X-Content-Type-Options", "nosniff"},
             {"Cache-Control", "no-store"}}};
}

}  // namespace

PageAnswer answer_page_request(std::string_view method, std::string_view path) {
    // The method is checked before the path, so a POST to /settings.css gets 405 and not 200.
    if (method != "GET") return answer(405, text_type, {});
    const auto& files = built_in_page_files();
    if (path.empty() || path == "/" || path == "/index.html") {
        return answer(200, "text/html; charset=utf-8", files[0]);
    }
    if (path == "/settings.css") return answer(200, "text/css; charset=utf-8", files[1]);
    if (path == "/settings.js") return answer(200, "text/javascript; charset=utf-8", files[2]);
    return answer(404, text_type, {});
}

bool is_settings_page(std::string_view url) {
    return url.starts_with("corvane://localhost/") || url.starts_with("https://corvane.localhost/");
}

std::string shortened_url(std::string_view url) {
    const std::string text = lossy_utf8(url);
    // Counts code points, not bytes, so 100 characters of multi-byte text are kept whole.
    if (code_points(text) <= 100) return text;
    std::size_t at = 0;
    // Each step also skips UTF-8 continuation bytes (10xxxxxx), so the cut never splits a
    // character. A 101-character address keeps 99 characters plus "…", 100 in all.
    for (int kept = 0; kept < 99; ++kept) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at) + "…";
}

PageMessage check_page_message(std::string_view sender_url, std::string_view body) {
    if (!is_settings_page(sender_url)) return std::string("a message not from the settings page: ignored");
    // Size is checked in bytes before parsing, so a body over 256 bytes is never parsed.
    if (body.size() > page_message_limit) {
        return fmt::format("a message from the settings window ignored: a message of {} bytes (at most {})", body.size(),
                           page_message_limit);
    }
    auto message = parse_message(body);
    if (!message) {
        return fmt::format("a message from the settings window ignored: not a message: {}", message.error().text);
    }
    return std::move(*message);
}

}  // namespace corvane
