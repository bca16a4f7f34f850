// The settings page as the player's own browser is given it: the built-in
// page with one more script (browser.js, the page's way to the tray over
// HTTP) and a policy that lets the page reach its own address and nothing
// else. Pure; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "agent/window/page_files.h"

namespace corvane {

// browser.js, built in byte for byte like the page's other files.
const std::array<std::string_view, 1>& built_in_browser_files();

inline constexpr std::string_view browser_page_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// The HTML document with the browser's policy in its meta element and
// browser.js loaded before settings.js.
const std::string& browser_page_html();

// A GET of one of the page's files by its name under the page's address:
// "" or "index.html", "settings.css", "settings.js", "browser.js". Any other
// name is 404. Every answer carries the private scheme's headers, with the
// browser's policy, and no referrer leaves the page (its address holds a
// secret).
PageAnswer answer_browser_file(std::string_view name);
// The bare refusal every other request gets.
PageAnswer browser_refusal();
// Headers of the view stream: the same guards, the type of an event stream.
PageAnswer browser_event_stream();

}  // namespace corvane
