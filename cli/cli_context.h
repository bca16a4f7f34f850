// What every command of corvane-agent works with: the environment it reads,
// the streams it writes, the clock it stamps lines with.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>

#include "agent/base/clock.h"
#include "platform/environment.h"

namespace corvane::cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

struct CliContext {
    platform::EnvLookup env;
    std::ostream& out;
    std::ostream& err;
    std::shared_ptr<const Clock> clock;
};

// Writes whole log lines to a stream shared by several threads.
class LineWriter {
public:
    LineWriter(std::ostream& stream, std::shared_ptr<const Clock> clock) : stream_(stream), clock_(std::move(clock)) {}
    void write(std::string_view message);

private:
    std::mutex mutex_;
    std::ostream& stream_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace corvane::cli
