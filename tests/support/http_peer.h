// An httplib server on a free loopback port, run on a thread of its own, for
// tests of the HTTP client against a real peer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace corvane {

template <class Server>
class Peer {
public:
    template <class... Args>
    explicit Peer(Args&&... args) : server(std::forward<Args>(args)...) {}
    ~Peer() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Server server;
    int port = 0;
    std::thread thread;
};

}  // namespace corvane
