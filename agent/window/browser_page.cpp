/*
 * Serves the settings page's files to the player's browser. The HTML is the built-in page,
 * rewritten once to carry the browser's policy and browser.js. Every answer, including the 404 and
 * the event stream headers, goes through answer so it carries the same guarding headers.
 */
#include "agent/window/browser_page.h"

#include <stdexcept>

namespace corvane {

namespace {

constexpr std::string_view script_tag = "<script src=\"settings.js\" defer></script>";

std::string make_html() {
    // The built-in files are read by position: 0 is the HTML, 1 the stylesheet and 2 settings.js,
    // the same positions answer_browser_file uses.
    std::string html(built_in_page_files()[0]);
    const auto policy = html.find(page_policy);
    const auto script = html.find(script_tag);
    // Both are fixed texts of the built-in page; a page without them is a build fault.
    if (policy == std::string::npos || script == std::string::npos) {
        throw std::logic_error("the built-in page lacks its policy or its script");
    }
    // Placing browser.js right before settings.js makes it run first, because both are deferred
    // and deferred scripts run in document order.
    html.insert(script, "<script src=\"browser.js\" defer></script>\n");
    html.replace(policy, page_policy.size(), browser_page_policy);
    return html;
}

PageAnswer answer(int status, std::string_view type, std::string_view body) {
    return {status,
            body,
            {{"Content-Type", type},
             {"Content-Security-Policy", browser_page_policy},
             {"X-Content-Type-Options", "nosniff"},
             {"Cache-Control", "no-store"},
             {"Referrer-Policy", "no-referrer"}}};
}

}  // namespace

const std::string& browser_page_html() {
    // Built once, on first use, through the function-local static. If the built-in page lacks its
    // policy or script, the logic_error is thrown at that first call.
    static const std::string html = make_html();
    return html;
}

PageAnswer answer_browser_file(std::string_view name) {
    const auto& files = built_in_page_files();
    // The empty name is the page's address itself, so it gets the rewritten HTML as well.
    if (name.empty() || name == "index.html") return answer(200, "text/html; charset=utf-8", browser_page_html());
    if (name == "settings.css") return answer(200, "text/css; charset=utf-8", files[1]);
    if (name == "settings.js") return answer(200, "text/javascript; charset=utf-8", files[2]);
    if (name == "browser.js") return answer(200, "text/javascript; charset=utf-8", built_in_browser_files()[0]);
    return browser_refusal();
}

// A 404 with an empty body that carries the same headers as every other answer.
PageAnswer browser_refusal() { return answer(404, "text/plain; charset=utf-8", {}); }

PageAnswer browser_event_stream() { return answer(200, "text/event-stream", {}); }

}  // namespace corvane
