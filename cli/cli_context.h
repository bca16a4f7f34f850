// What every command of corvane-agent works with: the environment it reads,
// the streams it writes, the clock it stamps lines with.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "agent/base/clock.h"
#include "agent/config/config_folders.h"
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

// The server's address the environment names, or nothing once the command
// has said why that address can't be used.
std::optional<std::string> server_or_say(const CliContext& context);
// The agent's folders as the environment places them, or nothing once the
// command has said that this system has none.
std::optional<ConfigFolder> config_folder_or_say(const CliContext& context);
std::optional<CredentialsFolder> credentials_folder_or_say(const CliContext& context);

// Whether a line carries its own time: not when the journal reads the
// stream, because the journal stamps every line itself.
enum class LineStamp { Time, None };

// Writes whole log lines to a stream shared by several threads.
class LineWriter {
public:
    LineWriter(std::ostream& stream, std::shared_ptr<const Clock> clock, LineStamp stamp = LineStamp::Time)
        : stream_(stream), clock_(std::move(clock)), stamp_(stamp) {}
    void write(std::string_view message);

private:
    std::mutex mutex_;
    std::ostream& stream_;
    std::shared_ptr<const Clock> clock_;
    LineStamp stamp_;
};

}  // namespace corvane::cli
