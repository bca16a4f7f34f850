/*
 * Percent-encodes text byte by byte into one path segment, leaving only ASCII letters, digits and
 * - . _ ~ as they are.
 */
#include "agent/api/path_segment.h"

#include <fmt/format.h>

namespace corvane {

std::string path_segment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            // Every other byte, each byte of a UTF-8 character too, becomes %XX in upper-case hex:
            // a space gives %20, a slash %2F.
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

}  // namespace corvane
