/*
 * Parses a Lua saved-variables file, a sequence of top-level name = value assignments, into a map
 * from name to LuaValue, and gives LuaValue its constructors, lookups and equality. Reader is a
 * recursive-descent parser over one position in the text: file reads assignments, value picks a
 * table, string, number or keyword by the next character, and skip_space runs between tokens.
 * Every error throws ParseError carrying the line of the current position, which
 * read_saved_variables catches and returns as a failed Result. Tables keep their entries in the
 * order read, so field and item scan them linearly and return the first match.
 */
#include "devserver/saved_variables.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace corvane::devserver {

namespace {

// The top-level table is depth 1, so 64 nested tables are accepted and a 65th fails instead of
// recursing further.
constexpr int deepest_table = 64;

struct ParseError {
    std::string text;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The byte-order mark is skipped only at the very start, since nothing before it counts as
    // space; each assignment may end in an optional ';'.
    std::map<std::string, LuaValue> file() {
        std::map<std::string, LuaValue> variables;
        skip_space();
        if (text_.substr(pos_).starts_with("\xef\xbb\xbf")) pos_ += 3;
        for (skip_space(); pos_ < text_.size(); skip_space()) {
            const std::string name = identifier();
            if (name.empty()) fail("a variable's name was expected");
            skip_space();
            expect('=');
            // A name assigned twice keeps only its last value.
            variables[name] = value(0);
            skip_space();
            if (peek() == ';') ++pos_;
        }
        return variables;
    }

private:
    // The line is counted from pos_ at the moment of failure, by counting newlines before it.
    [[noreturn]] void fail(const std::string& what) const {
        throw ParseError{fmt::format("line {}: {}", line_at(pos_), what)};
    }

    int line_at(size_t at) const {
        int line = 1;
        for (size_t i = 0; i < at && i < text_.size(); ++i) line += text_[i] == '\n';
        return line;
    }

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void expect(char c) {
        if (peek() != c) fail(fmt::format("'{}' was expected", c));
        ++pos_;
    }

    static bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Returns empty without moving when the next character can't start a name; digits count after
    // the first character, so "a1b =" yields "a1b".
    std::string identifier() {
        const size_t start = pos_;
        if (!is_name_start(peek())) return {};
        while (is_name_start(peek()) || is_digit(peek())) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // White space and comments: "-- to the line's end" and "--[[ long ]]".
    void skip_space() {
        // After "--" a "[[" opens a long comment that runs to the next "]]"; anything else runs to
        // the line's end, and the loop then skips the newline and any further comments.
        for (;;) {
            while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                           text_[pos_] == '\n' || text_[pos_] == '\f' || text_[pos_] == '\v')) {
                ++pos_;
            }
            if (!text_.substr(pos_).starts_with("--")) return;
            pos_ += 2;
            if (text_.substr(pos_).starts_with("[[")) {
                const size_t end = text_.find("]]", pos_ + 2);
                if (end == std::string_view::npos) fail("a comment isn't closed");
                pos_ = end + 2;
            } else {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            }
        }
    }

    // '-' and '.' go to number as well as digits; any word other than nil, true or false fails,
    // and fail never returns, so no value is needed after it.
    LuaValue value(int depth) {
        skip_space();
        const char c = peek();
        if (c == '{') return table(depth + 1);
        if (c == '"' || c == '\'') return LuaValue::of(quoted());
        if (c == '-' || c == '.' || is_digit(c)) return LuaValue::of(number());
        const std::string word = identifier();
        if (word == "nil") return LuaValue{};
        if (word == "true") return LuaValue::of(true);
        if (word == "false") return LuaValue::of(false);
        fail(pos_ >= text_.size() ? "the file ends where a value was expected" : "a value was expected");
    }

    // Entries take three forms: [key] = value, name = value, and bare values, which get 1, 2, … in
    // order; e.g. {"a", x = 2, "b"} holds 1 = "a", x = 2, 2 = "b".
    LuaValue table(int depth) {
        if (depth > deepest_table) fail("tables nest too deep");
        expect('{');
        auto entries = std::make_shared<LuaTable>();
        double next_index = 1;
        for (skip_space(); peek() != '}'; skip_space()) {
            if (pos_ >= text_.size()) fail("a table isn't closed");
            if (peek() == '[') {
                ++pos_;
                LuaValue key = value(depth);
                skip_space();
                expect(']');
                skip_space();
                expect('=');
                entries->emplace_back(std::move(key), value(depth));
            } else if (is_name_start(peek())) {
                const size_t start = pos_;
                const std::string name = identifier();
                skip_space();
                // nil, true and false followed by '=' aren't taken as keys; they are rewound and
                // read as values, after which the '=' fails as a missing ',' or '}'.
                if (peek() == '=' && name != "nil" && name != "true" && name != "false") {
                    ++pos_;
                    entries->emplace_back(LuaValue::of(std::string(name)), value(depth));
                } else {
                    // The word is read again by value, so {true, false} holds two positional
                    // booleans.
                    pos_ = start;
                    entries->emplace_back(LuaValue::of(next_index++), value(depth));
                }
            } else {
                entries->emplace_back(LuaValue::of(next_index++), value(depth));
            }
            skip_space();
            // Either ',' or ';' separates entries, and one may also follow the last entry, as in
            // {1,}.
            if (peek() == ',' || peek() == ';') {
                ++pos_;
            } else if (peek() != '}') {
                fail("',' or '}' was expected");
            }
        }
        // Steps past the closing '}' that ended the loop.
        ++pos_;
        return LuaValue::of(std::move(entries));
    }

    // A string opened by either quote ends only at the same quote; a raw newline fails, while a
    // backslash before a newline (or a \r\n pair) adds one '\n'.
    std::string quoted() {
        const char quote = text_[pos_++];
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("a string isn't closed");
            const char c = text_[pos_++];
            if (c == quote) return out;
            if (c == '\n') fail("a string isn't closed on its line");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("a string isn't closed");
            const char e = text_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\'':
                    out += '\'';
                    break;
                case '\n':
                    out += '\n';
                    break;
                case '\r':
                    out += '\n';
                    if (peek() == '\n') ++pos_;
                    break;
                // A decimal escape reads at most three digits, so \1234 gives the character 123
                // followed by a plain '4'; values over 255 fail.
                default: {
                    if (!is_digit(e)) fail("a string has an escape Lua doesn't know");
                    int code = e - '0';
                    for (int i = 0; i < 2 && is_digit(peek()); ++i) code = code * 10 + (text_[pos_++] - '0');
                    if (code > 255) fail("a string has an escape beyond 255");
                    out += static_cast<char>(code);
                }
            }
        }
    }

    // The sign is taken off first and applied at the end, so "-0x10" gives -16; hex numbers are
    // read as 64-bit unsigned integers, and a hex number too large for them fails.
    double number() {
        const size_t start = pos_;
        if (peek() == '-') ++pos_;
        double parsed = 0;
        if (text_.substr(pos_).starts_with("0x") || text_.substr(pos_).starts_with("0X")) {
            pos_ += 2;
            const size_t digits = pos_;
            while (std::isxdigit(static_cast<unsigned char>(peek()))) ++pos_;
            std::uint64_t whole = 0;
            if (std::from_chars(text_.data() + digits, text_.data() + pos_, whole, 16).ec != std::errc{} ||
                pos_ == digits) {
                fail("a number can't be read");
            }
            parsed = static_cast<double>(whole);
        } else {
            // '+' or '-' is taken inside a number only right after an e or E, as in 1e-3.
            while (is_digit(peek()) || peek() == '.' || peek() == 'e' || peek() == 'E' ||
                   ((peek() == '-' || peek() == '+') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E'))) {
                ++pos_;
            }
            const char* first = text_.data() + start + (text_[start] == '-' ? 1 : 0);
            const auto [end, error] = std::from_chars(first, text_.data() + pos_, parsed);
            // The whole scanned span must parse, so "1.2.3" fails rather than stopping at 1.2.
            if (error != std::errc{} || end != text_.data() + pos_) fail("a number can't be read");
        }
        return text_[start] == '-' ? -parsed : parsed;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

LuaValue LuaValue::of(bool value) {
    LuaValue out;
    out.type = Type::Boolean;
    out.boolean = value;
    return out;
}

LuaValue LuaValue::of(double value) {
    LuaValue out;
    out.type = Type::Number;
    out.number_value = value;
    return out;
}

LuaValue LuaValue::of(std::string value) {
    LuaValue out;
    out.type = Type::String;
    out.text = std::move(value);
    return out;
}

LuaValue LuaValue::of(std::shared_ptr<LuaTable> value) {
    LuaValue out;
    out.type = Type::Table;
    out.entries = std::move(value);
    return out;
}

// Only string keys are compared; with a repeated key the first entry wins.
const LuaValue* LuaValue::field(std::string_view key) const {
    if (const auto* entries = table()) {
        for (const auto& [k, v] : *entries) {
            if (const auto* text = k.string(); text && *text == key) return &v;
        }
    }
    return nullptr;
}

// Only number keys are compared, exactly as doubles, so 1 matches an entry read as 1.0.
const LuaValue* LuaValue::item(double index) const {
    if (const auto* entries = table()) {
        for (const auto& [k, v] : *entries) {
            if (const auto* number = k.number(); number && *number == index) return &v;
        }
    }
    return nullptr;
}

// Values of different types are never equal; tables compare their entries, keys and values, deeply
// and in order.
bool LuaValue::operator==(const LuaValue& other) const {
    if (type != other.type) return false;
    switch (type) {
        case Type::Nil: return true;
        case Type::Boolean: return boolean == other.boolean;
        case Type::Number: return number_value == other.number_value;
        case Type::String: return text == other.text;
        case Type::Table: return *entries == *other.entries;
    }
    return false;
}

// Only ParseError becomes a failed Result; the text is read once, from the start.
Result<std::map<std::string, LuaValue>> read_saved_variables(std::string_view text) {
    try {
        return Reader(text).file();
    } catch (const ParseError& error) {
        return fail_text(error.text);
    }
}

}  // namespace corvane::devserver
