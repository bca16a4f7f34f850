/*
 * Builds one log line, with or without a time stamp: it copies the message, turns each CR or LF
 * into a space, passes it through shown_text and ends it with a single newline.
 */
#include "agent/process/log_line.h"

#include "agent/base/text.h"
#include "agent/base/time_text.h"

namespace corvane {

namespace {

void append_flattened(std::string& line, std::string_view message) {
    line.reserve(line.size() + message.size() + 1);
    std::string flat(message);
    for (char& c : flat) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    line += shown_text(flat);
    line += '\n';
}

}  // namespace

std::string format_log_line(WallTime time, std::string_view message) {
    std::string line = rfc3339_utc(time);
    line += ' ';
    append_flattened(line, message);
    return line;
}

std::string format_unstamped_log_line(std::string_view message) {
    std::string line;
    append_flattened(line, message);
    return line;
}

}  // namespace corvane
