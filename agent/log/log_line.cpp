/*
 * Formats one log line: the UTC time in RFC 3339 form, a space, the flattened message, then a
 * newline.
 */
#include "agent/log/log_line.h"

#include "agent/base/text.h"
#include "agent/base/time_text.h"

namespace corvane {

std::string format_log_line(WallTime time, std::string_view message) {
    std::string line = rfc3339_utc(time);
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    std::string flat(message);
    // CR and LF become spaces, so line breaks inside a message never split one entry across lines.
    for (char& c : flat) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    line += shown_text(flat);
    line += '\n';
    return line;
}

}  // namespace corvane
