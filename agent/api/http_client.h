// One HTTP(S) client on libcurl for every call the agent makes to its peers.
// Each call has one overall time limit, from connecting to the last byte of
// the answer; whatever status comes back is handed to the caller with its
// headers and body, so refusals are judged by the caller, never turned into
// transport errors here. TLS is checked against the root certificates built
// into the program, not the system's store, and redirects are not followed.
//
// A client may be used from several threads at once. libcurl can't share
// one connection cache between transfers that run at the same moment, so each
// call borrows a curl handle of its own from the client's pool of idle ones,
// with the connections that handle keeps open, and gives it back when done:
// connections are reused across calls and threads, never by two calls at
// once. Only the DNS and TLS session caches are shared, behind locks. Copies
// of a client share the pool. Failures are values: the error is the
// transport's own sentence (it never holds a header's value).
// A call in flight can be stopped from another thread through stop_asked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"

namespace corvane {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // GET, POST or PUT
    std::string url;
    HttpHeaders headers;
    std::string body;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // names in lower case, values without surrounding white space
    std::string body;

    // The first header of that name (given in lower case).
    std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
public:
    struct Options {
        Duration time_limit = std::chrono::seconds(10);
        std::string user_agent;
        // PEM text of the trusted roots; empty means the built-in set.
        std::string root_certificates;
        // Asked on the calling thread while a call is in flight, at least
        // about once a second: true ends the call at once with the error
        // stopped_text. Must be quick and safe to call from that thread.
        std::function<bool()> stop_asked;
        // The longest answer body read, in bytes; 0 means no limit. A longer
        // answer fails as a transport error.
        std::size_t body_limit = 0;
    };
    static constexpr const char* stopped_text = "stopped: the request was cut short";

    explicit HttpClient(Options options);

    // Sends the request and reads the whole answer, or says why it couldn't.
    Result<HttpResponse> send(const HttpRequest& request) const;

private:
    struct Shared;
    Options options_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace corvane
