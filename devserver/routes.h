// How the devserver's concerns add their routes: each concern (the agent
// API, the approval page, the control API, later the log processor) has one
// add_*_routes function over the shared ServerState. Every route goes through
// Routes, which applies injected faults before the handler runs and turns an
// exception into a 500 answer; the control API's own paths are never faulted.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/json_text.h"

namespace httplib {
struct Request;
struct Response;
class Server;
}  // namespace httplib

namespace corvane::devserver {

struct ServerState;

class Routes {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    Routes(httplib::Server& server, ServerState& state) : server_(server), state_(state) {}

    // Patterns are httplib's: regular expressions, groups in request.matches.
    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void put(const std::string& pattern, Handler handler);
    void del(const std::string& pattern, Handler handler);

private:
    Handler faulted(Handler handler);
    httplib::Server& server_;
    ServerState& state_;
};

void add_api_routes(Routes& routes, ServerState& state);
void add_page_routes(Routes& routes, ServerState& state);
void add_dev_routes(Routes& routes, ServerState& state);

// Answers shared by the concerns.
void answer_json(httplib::Response& response, int status, const Json& body);
// {"detail": ...}: the error answer every client reads.
void answer_detail(httplib::Response& response, int status, const std::string& detail);
// The request's body as a JSON object, or nothing (a 400 answer is then set).
std::optional<Json> json_object_body(const httplib::Request& request, httplib::Response& response);
std::string html_escape(std::string_view text);

}  // namespace corvane::devserver
