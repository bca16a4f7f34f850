// Faults a test or a script asks the devserver to put on its next requests:
// for the next N requests matching a path, answer a given status (with an
// optional JSON body and Retry-After header), wait first, or drop the
// connection. Shared by every worker thread behind one lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::devserver {

struct Fault {
    std::string path;                   // the exact path, or a prefix when it ends in "*"
    std::optional<std::string> method;  // any method when absent
    int remaining = 1;
    std::optional<int> status;
    std::optional<std::string> body;         // sent as JSON
    std::optional<std::string> retry_after;  // the header's value, exactly as given
    std::chrono::milliseconds delay{0};
    bool drop = false;
};

class Faults {
public:
    void add(Fault fault);
    // Also ends the delays under way: those requests go on at once.
    void clear();
    // The faults still waiting, with how many requests each has left.
    std::vector<Fault> list();
    // The first fault that matches, counting this request against it.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    // Sleeps for a fault's delay, cut short by clear(); false when cut short
    // because the server stops.
    bool wait(std::chrono::milliseconds delay);
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    std::uint64_t clearings_ = 0;
    std::vector<Fault> faults_;
};

}  // namespace corvane::devserver
