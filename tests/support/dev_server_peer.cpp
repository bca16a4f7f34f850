/*
 * Runs a devserver inside the test process on a free loopback port, keeps its data in the peer's
 * own temporary folder, and drives its control API over HTTP. A peer is built in one step: the
 * options are pinned to loopback, port 0 and the data folder, and then the server starts. call is
 * the one path every request takes. fault, approve, deny and revoke fail the test on any status
 * but 200. faults_left and newest_user_code read the server's JSON listings. start_dev_server_on
 * starts a server on its own, for a data folder that outlives it.
 */
#include "tests/support/dev_server_peer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvane::testing {

namespace {

// Overrides whatever host, port and data folder the caller set; port 0 lets the system pick a free
// port, so tests running side by side don't clash. It throws rather than asserting, so a peer
// never exists without a running server.
std::unique_ptr<devserver::DevServer> start(devserver::DevServerOptions options, const std::filesystem::path& data) {
    options.host = "127.0.0.1";
    options.port = 0;
    options.data_folder = data;
    auto server = devserver::DevServer::start(std::move(options));
    if (!server) throw std::runtime_error("the devserver didn't start: " + server.error().text);
    return std::move(server.value());
}

}  // namespace

// Only Approval::Automatic turns auto-approve on; with the default ByTest, each code waits for
// approve() or deny().
devserver::DevServerOptions options_on(std::shared_ptr<const Clock> clock, Approval approval) {
    devserver::DevServerOptions options;
    options.clock = std::move(clock);
    options.auto_approve = approval == Approval::Automatic;
    return options;
}

// data_ is declared before server_, so data_.path() already names a made folder when the server
// starts on it.
DevServerPeer::DevServerPeer(devserver::DevServerOptions options)
    : server_(start(std::move(options), data_.path())),
      control_(HttpClient::Options{std::chrono::seconds(10), "corvane-tests", {}}) {}

// Members go in reverse order of declaration, so the server stops before its data folder is
// removed.
DevServerPeer::~DevServerPeer() = default;

// The content type is JSON even for an empty body. Only a failure to get any answer throws; an
// error status comes back as a response.
HttpResponse DevServerPeer::call(const std::string& method, const std::string& path, const std::string& json_body) {
    HttpRequest request{method, address() + path, {{"content-type", "application/json"}}, json_body};
    auto response = control_.send(request);
    if (!response) throw std::runtime_error(method + " " + path + ": " + response.error().text);
    return std::move(response.value());
}

void DevServerPeer::fault(const std::string& json) {
    const auto answer = call("POST", "/dev/faults", json);
    // A fatal assertion here ends only this helper; the test goes on, marked failed.
    ASSERT_EQ(answer.status, 200) << answer.body;
}

// Adds up every fault's remaining count: faults with counts 2 and 1 give 3, and an empty list
// gives 0.
int DevServerPeer::faults_left() {
    const auto listing = nlohmann::json::parse(call("GET", "/dev/faults").body);
    int left = 0;
    for (const auto& fault : listing["faults"]) left += fault["count"].get<int>();
    return left;
}

void DevServerPeer::approve(const std::string& user_code, const std::string& display_name) {
    const auto answer =
        call("POST", "/dev/codes/" + user_code + "/approve", nlohmann::json{{"display_name", display_name}}.dump());
    ASSERT_EQ(answer.status, 200) << answer.body;
}

void DevServerPeer::deny(const std::string& user_code) {
    const auto answer = call("POST", "/dev/codes/" + user_code + "/deny");
    ASSERT_EQ(answer.status, 200) << answer.body;
}

void DevServerPeer::revoke(const std::string& token) {
    const auto answer = call("POST", "/dev/tokens/revoke", nlohmann::json{{"token", token}}.dump());
    ASSERT_EQ(answer.status, 200) << answer.body;
}

// Takes the last entry of the listing as the newest, and throws when none has been made yet.
std::string DevServerPeer::newest_user_code() {
    const auto listing = nlohmann::json::parse(call("GET", "/dev/codes").body);
    if (listing["codes"].empty()) throw std::runtime_error("no sign-in code yet");
    return listing["codes"].back()["user_code"].get<std::string>();
}

// Unlike start, this keeps the default host and sets no clock. The folder is left in place
// afterwards, so a second server can open the same data.
std::unique_ptr<devserver::DevServer> start_dev_server_on(const std::filesystem::path& data_folder) {
    devserver::DevServerOptions options;
    options.port = 0;
    options.data_folder = data_folder;
    options.auto_approve = true;
    auto server = devserver::DevServer::start(options);
    if (!server) throw std::runtime_error("the devserver didn't start: " + server.error().text);
    return std::move(server.value());
}

}  // namespace corvane::testing
