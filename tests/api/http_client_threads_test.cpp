// One HTTP client called from several threads at once, against a real peer
// on loopback. It also runs built with ThreadSanitizer (tests/CMakeLists.txt).
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "agent/api/http_client.h"
#include "tests/support/http_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(HttpClientThreads, FourThreadsCallAtOnceAndReuseConnections) {
    constexpr int threads = 4;
    constexpr int calls_each = 25;
    Peer<httplib::Server> peer;
    std::mutex mutex;
    std::condition_variable all_in;
    std::set<int> client_ports;
    int calls = 0;
    int in_flight = 0;
    int most_in_flight = 0;
    peer.server.set_keep_alive_max_count(1000);
    peer.server.set_tcp_nodelay(true);
    peer.server.Get("/n", [&](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex);
        client_ports.insert(request.remote_port);
        const int call = ++calls;
        most_in_flight = std::max(most_in_flight, ++in_flight);
        // The first calls wait for each other, so that every thread has a
        // transfer running while the others start theirs.
        if (call <= threads) {
            all_in.notify_all();
            all_in.wait_for(lock, 20s, [&] { return calls >= threads; });
        }
        --in_flight;
        response.set_content(std::to_string(call), "text/plain");
    });
    peer.start();

    const HttpClient client(HttpClient::Options{30s, "corvane-agent/0.10.0 (linux; cli)", {}});
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port) + "/n";
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // A copy, as each worker holds its own.
            const HttpClient own = client;
            for (int i = 0; i < calls_each; ++i) {
                auto answer = own.send({"GET", url, {}, ""});
                if (!answer || answer->status != 200 || answer->body.empty()) ++failures;
            }
        });
    }
    for (auto& worker : workers) worker.join();

    // The server's thread wrote these; only the lock orders that before reading them.
    std::lock_guard lock(mutex);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(calls, threads * calls_each);
    EXPECT_EQ(most_in_flight, threads);
    // Connections were kept and reused: at most a couple per thread, far fewer than calls.
    EXPECT_LE(client_ports.size(), 2u * threads);
}

}  // namespace
}  // namespace corvane
