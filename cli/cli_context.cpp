#include "cli/cli_context.h"

#include "agent/process/log_line.h"

namespace corvane::cli {

void LineWriter::write(std::string_view message) {
    const std::string line = format_log_line(clock_->wall(), message);
    std::lock_guard lock(mutex_);
    stream_ << line << std::flush;
}

}  // namespace corvane::cli
