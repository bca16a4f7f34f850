/*
 * Handles ASCII white space and case, checks and repairs UTF-8, and turns paths into UTF-8 text.
 * valid_sequence is the single UTF-8 decoder. is_valid_utf8 stops at its first refusal. lossy_utf8
 * replaces each refused byte, and shown_text starts from lossy_utf8 and then also blanks control
 * characters.
 */
#include "agent/base/text.h"

#include <algorithm>
#include <cstdint>

namespace corvane {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

// Only A to Z change, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // Text shorter than the prefix fails at once; otherwise only its first prefix.size() bytes are
    // lowered and compared.
    return text.size() >= prefix.size() && to_lower_ascii(text.substr(0, prefix.size())) == to_lower_ascii(prefix);
}

namespace {

// Length of the valid UTF-8 sequence at the start of text, or 0.
size_t valid_sequence(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // text must not be empty, because the lead byte is read unchecked; every caller loops only
    // while bytes remain.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    std::uint32_t code;
    // Leads C0 and C1 could only start overlong forms, and F5 to FF lie past U+10FFFF. These, and
    // continuation bytes 80 to BF used as leads, fall to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // E0 80 80 decodes to 0, which is below 0x800, and is refused. F4 90 80 80 decodes to 0x110000
    // and fails the last test.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const size_t length = valid_sequence(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = valid_sequence(text);
        // Only one byte is dropped per refusal. A truncated E2 82 at the end therefore becomes two
        // U+FFFD, and a valid sequence after a stray byte is kept.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

std::size_t code_points(std::string_view text) {
    // Counts bytes that are not continuation bytes (10xxxxxx), which is one per code point in
    // valid UTF-8.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string shown_text(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<unsigned char>(valid[i]);
        const bool c0 = (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F;
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0;
        if (c0 || c1) {
            out += "\xEF\xBF\xBD";
            // A C1 control is two bytes but one character, so its second byte is skipped after a
            // single U+FFFD.
            if (c1) ++i;
        } else {
            out += valid[i];
        }
    }
    return out;
}

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        // string() is native() where paths are bytes; it keeps this branch compiling where they aren't.
        std::string native = path.string();
        if (!is_valid_utf8(native)) return std::nullopt;
        return native;
    } else {
        try {
            // Where paths are wide, any exception from the conversion yields nothing instead of
            // escaping.
            const auto u8 = path.u8string();
            return std::string(u8.begin(), u8.end());
        } catch (...) {
            return std::nullopt;
        }
    }
}

std::string path_text(const std::filesystem::path& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        return lossy_utf8(path.string());
    } else {
        if (auto text = path_utf8(path)) return *text;
        // A lone surrogate is the only UTF-16 that isn't Unicode: shown as U+FFFD, as a stray byte is elsewhere.
        // (The casts keep this branch compiling, without warnings, where paths are bytes.)
        auto wide = path.native();
        const auto unit = [&](std::size_t i) { return static_cast<std::uint32_t>(wide[i]); };
        // A high surrogate followed by a low one is a pair, and both units are kept. Any other
        // surrogate unit is replaced in place.
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const bool high = unit(i) >= 0xD800 && unit(i) <= 0xDBFF;
            const bool low_next = i + 1 < wide.size() && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF;
            if (high && low_next) {
                ++i;
            } else if (unit(i) >= 0xD800 && unit(i) <= 0xDFFF) {
                wide[i] = static_cast<std::filesystem::path::value_type>(0xFFFD);
            }
        }
        // If even the repaired copy fails to convert, the result is an empty string.
        return path_utf8(std::filesystem::path(wide)).value_or("");
    }
}

std::filesystem::path utf8_path(std::string_view text) {
    // Built from a u8string, so the bytes are read as UTF-8 and not in the narrow native encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace corvane
