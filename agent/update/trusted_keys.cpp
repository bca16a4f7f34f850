/*
 * Splits the key text at LF and keeps, in order, each trimmed line that is neither empty nor begun
 * with "#"; a last line without LF still counts.
 */
#include "agent/update/trusted_keys.h"

#include "agent/base/text.h"

namespace corvane {

TrustedKeys read_trusted_keys(std::string_view text) {
    TrustedKeys keys;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        if (!line.empty() && !line.starts_with('#')) keys.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return keys;
}

}  // namespace corvane
