#include "agent/process/log_line.h"

#include "agent/base/time_text.h"

namespace corvane {

std::string format_log_line(WallTime time, std::string_view message) {
    std::string line = rfc3339_utc(time);
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    for (char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
    line += '\n';
    return line;
}

}  // namespace corvane
