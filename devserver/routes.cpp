/*
 * Wraps each route's handler so that a fault queued for the request's method and path can answer
 * first, and holds the answer builders the concerns share. faulted and faulted_reading capture the
 * shared fault list (and, for reading routes, the whole state) by reference rather than Routes
 * itself. answered_by_fault takes a waiting fault, waits out its delay, then drops the connection,
 * sends the fault's status and body, or lets the real handler run when the fault carried only a
 * delay. answer_page wraps escaped HTML in one fixed page with restrictive headers and, when
 * asked, a live refresh.
 */
#include "devserver/routes.h"

#include <fmt/format.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "devserver/connection_drop.h"
#include "devserver/request_body.h"
#include "devserver/server_state.h"

namespace corvane::devserver {

namespace {

// A drop wins over any status the fault also carries: the connection identified by the request's
// two ports is shut and no status or body is set.
void apply_fault(const Fault& fault, const httplib::Request& request, httplib::Response& response) {
    if (fault.drop) {
        shut_connection(request.local_port, request.remote_port);
        // Whatever httplib still tries to write fails, and it closes the connection.
        response.set_content_provider(1, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    // answered_by_fault only calls this when drop or status is set, so with drop false status
    // holds a value here.
    response.status = *fault.status;
    if (fault.retry_after) response.set_header("Retry-After", *fault.retry_after);
    // A fault without a body answers with empty content.
    response.set_content(fault.body.value_or(""), "application/json");
}

// Whether a fault waiting for this request has answered it (after its delay).
bool answered_by_fault(Faults& faults, const httplib::Request& request, httplib::Response& response) {
    // Requests under /dev/ are never matched against faults, so a queued fault can't get in the
    // way of the control API.
    if (request.path.starts_with("/dev/")) return false;
    auto fault = faults.take(request.method, request.path);
    if (!fault) return false;
    // A delay is waited out first; when the wait returns false the request gets a 503 instead of
    // the fault.
    if (fault->delay.count() > 0 && !faults.wait(fault->delay)) {
        answer_detail(response, 503, "the devserver is stopping");
        return true;
    }
    // A fault with only a delay slows the request, and the real handler still answers it.
    if (!fault->drop && !fault->status) return false;
    apply_fault(*fault, request, response);
    return true;
}

}  // namespace

Routes::Handler Routes::faulted(Handler handler) {
    // Routes itself lives only while routes are added; the handlers keep the state.
    return [&faults = state_.faults, handler = std::move(handler)](const httplib::Request& request,
                                                                   httplib::Response& response) {
        // The handler runs only when no fault answered the request.
        if (!answered_by_fault(faults, request, response)) handler(request, response);
    };
}

std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)> Routes::faulted_reading(
    ReadingHandler handler) {
    return [&faults = state_.faults, &state = state_, handler = std::move(handler)](
               const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
        // A reading handler consumes the body itself; when a fault answered instead, read_body
        // with the piece limit reads it away, and if the body is too big or unreadable read_body
        // marks the answer Connection: close.
        if (!answered_by_fault(faults, request, response)) return handler(request, response, reader);
        // The body is still on the connection: read it away, so the next
        // request on it starts where it should.
        read_body(request, reader, state.options.piece_limit, response);
    };
}

void Routes::post_reading(const std::string& pattern, ReadingHandler handler) {
    server_.Post(pattern, faulted_reading(std::move(handler)));
}

void Routes::put_reading(const std::string& pattern, ReadingHandler handler) {
    server_.Put(pattern, faulted_reading(std::move(handler)));
}

void Routes::get(const std::string& pattern, Handler handler) { server_.Get(pattern, faulted(std::move(handler))); }
void Routes::post(const std::string& pattern, Handler handler) { server_.Post(pattern, faulted(std::move(handler))); }
void Routes::put(const std::string& pattern, Handler handler) { server_.Put(pattern, faulted(std::move(handler))); }
void Routes::del(const std::string& pattern, Handler handler) { server_.Delete(pattern, faulted(std::move(handler))); }

void answer_json(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(json_wire_text(body), "application/json");
}

void answer_detail(httplib::Response& response, int status, const std::string& detail) {
    answer_json(response, status, Json{{"detail", detail}});
}

// Any body that doesn't parse, or parses to something other than an object (an array, a number),
// gets a 400 and nothing.
std::optional<Json> json_object_body(const httplib::Request& request, httplib::Response& response) {
    auto parsed = parse_json(request.body);
    if (!parsed || !parsed->is_object()) {
        answer_detail(response, 400, "the body should be a JSON object");
        return std::nullopt;
    }
    return std::move(parsed.value());
}

// Replaces the five characters that could end an element or a quoted attribute, e.g. a<"b" becomes
// a&lt;&quot;b&quot;; every other byte is copied as it is.
std::string html_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void answer_page(httplib::Response& response, int status, const std::string& title, const std::string& body_html,
                 int refresh_seconds) {
    response.status = status;
    // A page that follows what the server holds loads its own contents again
    // with live_script (in the background, so the reader keeps their place);
    // without scripts it loads itself again whole.
    const bool live = refresh_seconds > 0;
    // The policy allows inline styles and same-origin form posts; only a live page may load the
    // same-origin script and fetch from the same origin.
    response.set_header("Content-Security-Policy",
                        std::string("default-src 'none'; style-src 'unsafe-inline'; form-action 'self'") +
                            (live ? "; script-src 'self'; connect-src 'self'" : ""));
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Cache-Control", "no-store");
    // With scripts off, the noscript meta refresh reloads the whole page every refresh_seconds;
    // with scripts on, the deferred script does the reloading.
    const std::string head =
        live ? fmt::format("<noscript><meta http-equiv=\"refresh\" content=\"{}\"></noscript>"
                           "<script src=\"{}\" defer></script>",
                           refresh_seconds, live_script_path)
             : "";
    // The body carries the interval as data-refresh-seconds, where the script can read it.
    const std::string body_data = live ? fmt::format(" data-refresh-seconds=\"{}\"", refresh_seconds) : "";
    // Placeholders: {0} the escaped title, {1} body_html exactly as given, {2} the live head, {3}
    // the body attribute; the CSS braces are doubled so fmt keeps them literal.
    response.set_content(fmt::format(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">{2}<title>{0}</title>
<style>body{{font-family:sans-serif;margin:0;line-height:1.5;color:#1b1b1b;background:#fff}}
main{{max-width:48em;margin:2em auto;padding:0 1em}}main:has(svg.night){{max-width:1200px}}
.code{{font-size:3rem;font-weight:bold;letter-spacing:.15em;font-family:monospace;padding:.2em .5em;
border:2px solid #1565c0;border-radius:.3em;display:inline-block;background:#e3f2fd;margin:.2em 0}}
.device{{font-size:1.4em}}button{{font-size:1.1em;margin-right:1em;padding:.4em 1.2em}}
button[value=approve]{{background:#2e7d32;color:#fff;border:0;border-radius:.3em}}
table{{border-collapse:collapse;margin-bottom:1em}}td,th{{padding:.2em .6em;border-bottom:1px solid #ccc;text-align:left}}
.muted{{color:#666}}.warn{{color:#a40}}svg.night{{display:block;margin:.5em 0}}
.legend span{{display:inline-block;width:.9em;height:.9em;border-radius:.2em;vertical-align:-.1em;margin:0 .3em 0 1em}}
</style>
</head><body{3}><main><h1>{0}</h1>
{1}
</main></body></html>
)",
                                     html_escape(title), body_html, head, body_data),
                         "text/html; charset=utf-8");
}

}  // namespace corvane::devserver
