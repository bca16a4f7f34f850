// The HTTP client against real peers on loopback: an echo server that shows
// what was sent. (Its TLS peer is in http_client_tls_test.cpp.)
#include "agent/api/http_client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "agent/api/api_client.h"
#include "agent/api/root_certificates.h"
#include "devserver/request_body.h"
#include "tests/support/http_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Each test builds a fresh client here, and the user agent given here is the one the echo tests
// expect back, so the two must change together.
HttpClient client(Duration limit = 10s, std::string roots = {}) {
    return HttpClient(HttpClient::Options{limit, "corvane-agent/0.10.0 (linux; cli)", std::move(roots)});
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReturnsEveryStatusWithHeaders) {
    Peer<httplib::Server> peer;
    // The handler puts what it received into response headers and the body, so the test sees the
    // request as the server saw it.
    peer.server.Put("/echo", [](const httplib::Request& request, httplib::Response& response) {
        // An unusual status shows that the client hands back a non-2xx reply as an answer, not as
        // an error.
        response.status = 418;
        response.set_header("X-Seen-Agent", request.get_header_value("User-Agent"));
        response.set_header("X-Seen-Type", request.get_header_value("Content-Type"));
        response.set_header("X-Seen-Expect", request.has_header("Expect") ? "yes" : "no");
        // The method is put before the echoed body, so a wrong method fails the body check too.
        response.set_content(request.method + " " + request.body, "text/plain");
    });
    peer.start();

    // Big enough that a client asking "100 Continue" first would.
    const std::string body(2 * 1024 * 1024, 'x');
    // The request is brace-built as method, URL, headers and body. The header name is lower-case,
    // yet the server reads Content-Type, since HTTP header names ignore case.
    auto answer = client().send(
        {"PUT", "http://127.0.0.1:" + std::to_string(peer.port) + "/echo", {{"content-type", "text/plain"}}, body});
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status, 418);
    EXPECT_EQ(answer->body, "PUT " + body);
    // The server set these headers with mixed case, so header() lookups by lower-case name must
    // ignore case for these checks to pass.
    EXPECT_EQ(answer->header("x-seen-agent"), "corvane-agent/0.10.0 (linux; cli)");
    EXPECT_EQ(answer->header("x-seen-type"), "text/plain");
    // With a 2 MiB body, "no" shows that the client sent everything at once without an Expect
    // header.
    EXPECT_EQ(answer->header("x-seen-expect"), "no");
    EXPECT_EQ(answer->header("content-type"), "text/plain");
}

TEST(HttpClient, RefusesHeaderValuesWithLineBreaksWithoutQuotingThem) {
    // The value carries CR LF, which would end the header early and start a new one if written out
    // as it stands.
    auto answer = client().send({"GET", "http://127.0.0.1:9/", {{"authorization", "Bearer a\r\nX-Evil: 1"}}, ""});
    ASSERT_FALSE(answer);
    // The exact text names the header but not its value, and it names no host, so the check runs
    // before any connection is tried.
    EXPECT_EQ(answer.error().text, "the header authorization holds a line break");
}

TEST(HttpClient, TransportFailuresAreErrors) {
    // Nothing listens on the discard port of loopback.
    auto refused = client().send({"GET", "http://127.0.0.1:9/", {}, ""});
    ASSERT_FALSE(refused);
    // The error must name the host, so a reader can tell which peer could not be reached.
    EXPECT_NE(refused.error().text.find("127.0.0.1"), std::string::npos) << refused.error().text;

    // A scheme other than http or https must fail; only the failure is checked, not its text.
    auto other_scheme = client().send({"GET", "file:///etc/passwd", {}, ""});
    ASSERT_FALSE(other_scheme);
}

TEST(HttpClient, OneTimeLimitCoversTheWholeCall) {
    Peer<httplib::Server> peer;
    std::atomic<bool> release{false};
    peer.server.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        // Left alone, the handler takes up to 200 × 10 ms = 2 s, well past the client's 200 ms
        // limit.
        for (int i = 0; i < 200 && !release; ++i) std::this_thread::sleep_for(10ms);
        response.set_content("late", "text/plain");
    });
    peer.start();
    const auto began = std::chrono::steady_clock::now();
    auto answer = client(200ms).send({"GET", "http://127.0.0.1:" + std::to_string(peer.port) + "/slow", {}, ""});
    const auto took = std::chrono::steady_clock::now() - began;
    // This lets the handler return early, so the peer can stop without waiting out the 2 s.
    release = true;
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().text.find("timed out"), std::string::npos) << answer.error().text;
    // The 1.5 s bound is below the handler's 2 s, so it proves the limit cut the call off, with
    // room for a slow machine.
    EXPECT_LT(took, 1500ms);
}

TEST(ApiClientRequests, CarryTheUserAgentTheTokenAndCompactBodies) {
    Peer<httplib::Server> peer;
    std::vector<std::string> seen;
    // Each request becomes one " | "-separated line, and missing headers leave empty fields. The
    // 500 status is never checked, since the calls' results are thrown away.
    const auto record = [&](const httplib::Request& request, httplib::Response& response) {
        seen.push_back(fmt::format("{} {} | {} | {} | {} | {} | {}", request.method, request.target,
                                   request.get_header_value("User-Agent"), request.get_header_value("Authorization"),
                                   request.get_header_value("Content-Type"),
                                   request.get_header_value("Content-Encoding"), request.body));
        response.status = 500;
    };
    // The ".*" pattern matches every path, so each call lands here whatever URL it builds.
    peer.server.Post(".*", record);
    peer.server.Get(".*", record);
    // httplib unpacks a gzip body itself only where it is built with zlib (not
    // on Windows), so the body is unpacked as the devserver does it.
    peer.server.Put(
        ".*", [&](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
            httplib::Request as_sent = request;  // reading takes the encoding header off
            // The unpacked bytes replace the body in the copy, so the record shows both the
            // Content-Encoding as sent and the plain text.
            as_sent.body = devserver::read_body(request, reader, 1024, response).bytes;
            record(as_sent, response);
        });
    peer.start();
    // The base ends in "/base/", and the expected targets show that paths are joined under it
    // without a doubled slash.
    const ApiClient tray("http://127.0.0.1:" + std::to_string(peer.port) + "/base/", 10s, FrontEnd::Tray);
    (void)tray.start_sign_in("Work \"station\"");
    (void)tray.me("tok");
    (void)tray.renew_pass("tok", "s/1");
    (void)tray.open_backfill_session("tok", "party");
    // The gzip of "hello\n".
    const std::string hello(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\xe7\x02\x00\x20\x30\x3a\x36\x06\x00\x00\x00", 26);
    (void)tray.store_character_data("tok", "f1", hello);
    // The front end and the platform both appear in the user agent. The first choice is used on
    // Windows.
    const std::string agent =
        testing::if_windows<std::string>("corvane-agent/0.10.0 (windows; tray)", "corvane-agent/0.10.0 (linux; tray)");
    // The expected lines show several rules: quotes in the device name are JSON-escaped, and "s/1"
    // becomes "s%2F1" so it stays one path segment. Sign-in sends no Authorization, and bodiless
    // calls send no Content-Type.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "POST /base/v1/agent/login | " + agent +
                            " |  | application/json |  | {\"device_name\":\"Work \\\"station\\\"\"}",
                        "GET /base/v1/agent/me | " + agent + " | Bearer tok |  |  | ",
                        "POST /base/v1/agent/sessions/s%2F1/pass | " + agent + " | Bearer tok |  |  | ",
                        "POST /base/v1/agent/backfill | " + agent +
                            " | Bearer tok | application/json |  | {\"visibility\":\"party\"}",
                        "PUT /base/v1/agent/character-data/f1 | " + agent +
                            " | Bearer tok | application/octet-stream | gzip | hello\n",
                    }));
}

}  // namespace
}  // namespace corvane
