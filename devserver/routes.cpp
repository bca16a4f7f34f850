#include "devserver/routes.h"

#include <fmt/format.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "devserver/connection_drop.h"
#include "devserver/request_body.h"
#include "devserver/server_state.h"

namespace corvane::devserver {

namespace {

void apply_fault(const Fault& fault, const httplib::Request& request, httplib::Response& response) {
    if (fault.drop) {
        shut_connection(request.local_port, request.remote_port);
        // Whatever httplib still tries to write fails, and it closes the connection.
        response.set_content_provider(1, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    response.status = *fault.status;
    if (fault.retry_after) response.set_header("Retry-After", *fault.retry_after);
    response.set_content(fault.body.value_or(""), "application/json");
}

// Whether a fault waiting for this request has answered it (after its delay).
bool answered_by_fault(Faults& faults, const httplib::Request& request, httplib::Response& response) {
    if (request.path.starts_with("/dev/")) return false;
    auto fault = faults.take(request.method, request.path);
    if (!fault) return false;
    if (fault->delay.count() > 0 && !faults.wait(fault->delay)) {
        answer_detail(response, 503, "the devserver is stopping");
        return true;
    }
    if (!fault->drop && !fault->status) return false;
    apply_fault(*fault, request, response);
    return true;
}

}  // namespace

Routes::Handler Routes::faulted(Handler handler) {
    // Routes itself lives only while routes are added; the handlers keep the state.
    return [&faults = state_.faults, handler = std::move(handler)](const httplib::Request& request,
                                                                   httplib::Response& response) {
        if (!answered_by_fault(faults, request, response)) handler(request, response);
    };
}

std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)> Routes::faulted_reading(
    ReadingHandler handler) {
    return [&faults = state_.faults, &state = state_, handler = std::move(handler)](
               const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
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

std::optional<Json> json_object_body(const httplib::Request& request, httplib::Response& response) {
    auto parsed = parse_json(request.body);
    if (!parsed || !parsed->is_object()) {
        answer_detail(response, 400, "the body should be a JSON object");
        return std::nullopt;
    }
    return std::move(parsed.value());
}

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
    response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Cache-Control", "no-store");
    const std::string refresh =
        refresh_seconds > 0 ? fmt::format("<meta http-equiv=\"refresh\" content=\"{}\">", refresh_seconds) : "";
    response.set_content(fmt::format(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8">{2}<title>{0}</title>
<style>body{{font-family:sans-serif;max-width:48em;margin:3em auto;line-height:1.5}}
.code{{font-size:2em;letter-spacing:.1em;font-family:monospace}}button{{font-size:1em;margin-right:1em}}
table{{border-collapse:collapse;margin-bottom:1em}}td,th{{padding:.2em .6em;border-bottom:1px solid #ccc;text-align:left}}
.muted{{color:#666}}.warn{{color:#a40}}</style>
</head><body><h1>{0}</h1>
{1}
</body></html>
)",
                                     html_escape(title), body_html, refresh),
                         "text/html; charset=utf-8");
}

}  // namespace corvane::devserver
