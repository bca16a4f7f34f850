// How the devserver's concerns add their routes: each concern (the agent
// API, the pages, the control API, the log processor) has one add_*_routes
// function over the shared ServerState. Every route goes through Routes,
// which applies injected faults before the handler runs and turns an
// exception into a 500 answer; the control API's own paths are never faulted.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/base/json_text.h"

namespace httplib {
struct Request;
struct Response;
class Server;
class ContentReader;
}  // namespace httplib

namespace corvane::devserver {

struct ServerState;
struct ProcessorFile;

class Routes {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    Routes(httplib::Server& server, ServerState& state) : server_(server), state_(state) {}

    // Patterns are httplib's: regular expressions, groups in request.matches.
    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void put(const std::string& pattern, Handler handler);
    void del(const std::string& pattern, Handler handler);
    // A POST whose handler reads the body itself, as it arrives (after
    // httplib has undone its content-encoding), so it can stop early.
    using ReadingHandler =
        std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;
    void post_reading(const std::string& pattern, ReadingHandler handler);
    void put_reading(const std::string& pattern, ReadingHandler handler);

private:
    Handler faulted(Handler handler);
    std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)> faulted_reading(
        ReadingHandler handler);
    httplib::Server& server_;
    ServerState& state_;
};

void add_api_routes(Routes& routes, ServerState& state);
void add_page_routes(Routes& routes, ServerState& state);
void add_dashboard_routes(Routes& routes, ServerState& state);
void add_dev_routes(Routes& routes, ServerState& state);
void add_processor_routes(Routes& routes, ServerState& state);
void add_update_routes(Routes& routes, ServerState& state);

// Answers shared by the concerns.
void answer_json(httplib::Response& response, int status, const Json& body);
// {"detail": ...}: the error answer every client reads.
void answer_detail(httplib::Response& response, int status, const std::string& detail);
// The request's body as a JSON object, or nothing (a 400 answer is then set).
std::optional<Json> json_object_body(const httplib::Request& request, httplib::Response& response);
std::string html_escape(std::string_view text);
// A page for a person's browser; every text in body_html must be escaped
// already. refresh_seconds above 0 makes the page follow the server: its
// contents are loaded again that often, in place (live_script).
void answer_page(httplib::Response& response, int status, const std::string& title, const std::string& body_html,
                 int refresh_seconds = 0);
// Where the pages' one script is served.
inline constexpr const char* live_script_path = "/dashboard/live.js";
// The processor's files as its listing and the control API give them.
Json processor_files_json(const std::vector<ProcessorFile>& files);

}  // namespace corvane::devserver
