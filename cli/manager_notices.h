// What `corvane-agent run` tells the service manager that started it, if one
// did: ready once the service runs, each new state line as its status text,
// "still alive" at half the watchdog's limit, and stopping when asked to end.
// Without a manager every notice is dropped at no cost. Thread-safe: the state
// line comes from the service's thread, the rest from the main thread. A
// notice that can't be sent is noted once and the agent carries on.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/cli_context.h"

namespace corvane::cli {

class ManagerNotices {
public:
    explicit ManagerNotices(std::shared_ptr<LineWriter> notes);

    void ready();
    void state(std::string_view state_line);
    void stopping();
    void alive();
    // How often alive() is due; nothing when no watchdog watches this process.
    std::optional<std::chrono::microseconds> alive_interval() const { return alive_interval_; }

private:
    void send(std::string_view notice);

    std::shared_ptr<LineWriter> notes_;
    std::optional<std::chrono::microseconds> alive_interval_;
    std::atomic<bool> failure_noted_{false};
};

}  // namespace corvane::cli
