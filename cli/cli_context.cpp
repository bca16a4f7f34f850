#include "cli/cli_context.h"

#include "agent/log/log_line.h"

namespace corvane::cli {

void LineWriter::write(std::string_view message) {
    const std::string line =
        stamp_ == LineStamp::Time ? format_log_line(clock_->wall(), message) : format_unstamped_log_line(message);
    std::lock_guard lock(mutex_);
    stream_ << line << std::flush;
}

}  // namespace corvane::cli
