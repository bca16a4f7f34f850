/*
 * Reads a Wine registry file's text values for chosen keys. parse walks the file line by line,
 * tracks whether the current section is a wanted key, and decodes quoted names and values with
 * unescape_registry_text. That function uses Utf16Units to join \x code units into UTF-8. The
 * result is a map from lower-cased key and name to text, which value looks up.
 */
#include "agent/game/wine_registry.h"

#include <algorithm>

#include "agent/base/text.h"
#include "platform/files.h"

namespace corvane {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point as one to four UTF-8 bytes; for example, 0xE9 becomes C3 A9.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 code units from \x escapes, joined into characters as they come.
class Utf16Units {
public:
    void add(char16_t unit, std::string& out) {
        // A low half right after a pending high half completes a pair: D83D then DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (high_ != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
            high_ = 0;
            return;
        }
        // Any other unit first ends a pending high half, which becomes U+FFFD because no low half
        // followed it.
        flush(out);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low half with no high half before it becomes U+FFFD.
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
    void flush(std::string& out) {
        // Called before every character that is not a \x unit, so a high half pairs only with a \x
        // escape that directly follows it.
        if (high_ != 0) append_utf8(out, 0xFFFD);
        high_ = 0;
    }

private:
    char16_t high_ = 0;  // a high surrogate waiting for its low half; 0 when none
};

char simple_escape(char c) {
    switch (c) {
        case 'a': return '\a';
        case 'b': return '\b';
        case 'e': return '\x1b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'v': return '\v';
        default: return c;  // \\ \" \[ \] and the like stand for themselves
    }
}

std::string lower_key(std::string_view key) {
    std::string lower = to_lower_ascii(key);
    // "Software\\Foo\\" and "Software\\Foo" are the same key.
    while (!lower.empty() && lower.back() == '\\') lower.pop_back();
    return lower;
}

}  // namespace

std::optional<std::string> unescape_registry_text(std::string_view text, char closing, std::size_t* consumed) {
    std::string out;
    Utf16Units units;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Only an unescaped closing character ends the text; an escaped one such as \" goes
        // through simple_escape. consumed counts the closing character too, so for ab"=... it is
        // 3.
        if (c == closing) {
            units.flush(out);
            if (consumed) *consumed = i + 1;
            return out;
        }
        // A backslash as the very last character is kept as itself.
        if (c != '\\' || i + 1 == text.size()) {
            units.flush(out);
            out += c;
            ++i;
            continue;
        }
        const char escaped = text[i + 1];
        i += 2;
        if (escaped == 'x') {
            char16_t unit = 0;
            int digits = 0;
            // Takes at most four hex digits: "\x00e9" gives U+00E9, and any hex digit after the
            // fourth is ordinary text.
            while (digits < 4 && i < text.size() && hex_digit(text[i]) >= 0) {
                unit = static_cast<char16_t>(unit * 16 + hex_digit(text[i]));
                ++i;
                ++digits;
            }
            units.add(unit, out);
            continue;
        }
        units.flush(out);
        if (escaped >= '0' && escaped <= '7') {
            int code = escaped - '0';
            // Octal escapes take at most three digits, so "\101" gives 'A' and "\1014" gives 'A'
            // then '4'. Values up to 0777 are written as UTF-8.
            for (int digits = 1; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits, ++i) {
                code = code * 8 + (text[i] - '0');
            }
            append_utf8(out, static_cast<char32_t>(code));
            continue;
        }
        out += simple_escape(escaped);
    }
    return std::nullopt;
}

WineRegistry WineRegistry::parse(std::string_view text, const std::vector<std::string_view>& keys) {
    std::vector<std::string> wanted;
    for (const auto key : keys) wanted.push_back(lower_key(key));
    WineRegistry registry;
    std::optional<std::string> section;  // a wanted key's lower-cased name, while inside it
    while (!text.empty()) {
        const auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line.starts_with('[')) {
            // Every section header ends the previous section, even one whose name can't be read.
            section.reset();
            auto key = unescape_registry_text(line.substr(1), ']', nullptr);
            if (!key) continue;
            auto lower = lower_key(*key);
            if (std::find(wanted.begin(), wanted.end(), lower) != wanted.end()) section = std::move(lower);
            continue;
        }
        if (!section || !line.starts_with('"')) continue;
        std::size_t consumed = 0;
        auto name = unescape_registry_text(line.substr(1), '"', &consumed);
        if (!name) continue;
        // consumed covers the name and its closing quote, so rest starts right after it, where "="
        // must follow with no space between.
        std::string_view rest = line.substr(1 + consumed);
        if (!rest.starts_with('=')) continue;
        rest.remove_prefix(1);
        // Text values only: plain strings and expandable ones.
        if (rest.starts_with("str(2):")) rest.remove_prefix(7);
        if (!rest.starts_with('"')) continue;
        auto value = unescape_registry_text(rest.substr(1), '"', nullptr);
        if (!value) continue;
        // A later line with the same key and name replaces an earlier one.
        registry.values_[{*section, to_lower_ascii(*name)}] = std::move(*value);
    }
    return registry;
}

std::optional<WineRegistry> WineRegistry::read(const std::filesystem::path& file,
                                               const std::vector<std::string_view>& keys) {
    auto content = platform::read_whole_file(file);
    // Both levels of the read result must hold a value.
    if (!content || !content->has_value()) return std::nullopt;
    if (!(*content)->starts_with("WINE REGISTRY")) return std::nullopt;
    return parse(**content, keys);
}

std::optional<std::string> WineRegistry::value(std::string_view key, std::string_view name) const {
    const auto found = values_.find({lower_key(key), to_lower_ascii(name)});
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

}  // namespace corvane
