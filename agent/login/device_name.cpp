/*
 * Takes the device name from COMPUTERNAME or the host name. Invalid UTF-8 falls back to "this
 * computer", and otherwise the name is cleaned one code point at a time.
 */
#include "agent/login/device_name.h"

#include <cstdint>

#include "agent/base/text.h"
#include "platform/process.h"

namespace corvane {

namespace {

// Decodes one code point of valid UTF-8 at text[i], advancing i.
std::uint32_t next_code_point(const std::string& text, size_t& i) {
    // Relies on the caller's is_valid_utf8 check: the lead byte alone sets the length, and
    // continuation bytes are read without bounds checks. Example: lead 0xC3 gives length 2 and
    // mask 0x1F, so code 0x03; then 0xA9 makes (0x03<<6)|0x29 = 0xE9.
    const auto byte = [&](size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byte(i);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
    i += length;
    return code;
}

}  // namespace

std::string clean_device_name(const std::optional<std::string>& raw) {
    std::string name;
    if (raw && is_valid_utf8(*raw)) {
        std::string_view trimmed = trim(*raw);
        // The suffix is removed once, before the length cut: "mac.local" becomes "mac".
        if (trimmed.ends_with(".local")) trimmed.remove_suffix(6);
        const std::string text(trimmed);
        size_t kept = 0;
        for (size_t i = 0; i < text.size() && kept < 64;) {
            const size_t start = i;
            const std::uint32_t code = next_code_point(text, i);
            // C0 controls, DEL and the C1 range up to 159 are skipped without being counted. kept
            // counts code points, not bytes, so the 64 limit is in characters.
            if (code < 32 || (code >= 127 && code <= 159)) continue;
            name.append(text, start, i - start);
            ++kept;
        }
    }
    return name.empty() ? "this computer" : name;
}

std::string device_name(const platform::EnvLookup& env) {
    if (auto computer = env("COMPUTERNAME"); computer && is_valid_utf8(*computer)) return clean_device_name(computer);
    auto host = platform::host_name();
    if (host && !is_valid_utf8(*host)) host.reset();
    return clean_device_name(host);
}

}  // namespace corvane
