#include "agent/base/json_text.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace corvane {

namespace {

std::string without_library_prefix(std::string_view text) {
    if (const auto end = text.find("] "); text.starts_with("[json.exception.") && end != std::string_view::npos) {
        text.remove_prefix(end + 2);
    }
    // The parser quotes what it read last: the text it failed on is no part of an error.
    if (const auto quoted = text.find("; last read: "); quoted != std::string_view::npos) text = text.substr(0, quoted);
    return std::string(text);
}

// Builds the value as the library's parser does, with two differences: it
// stops at the nesting limit before going deeper (dumping or comparing a
// value recurses once per level, so a file of brackets could overflow the
// stack), and it keeps a failure's position and kind without the text the
// parser had read, which may be a token or a pass.
class LimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    explicit LimitedBuilder(Json& result) : Base(result, false) {}

    bool start_object(std::size_t size) { return deeper() && Base::start_object(size); }
    bool start_array(std::size_t size) { return deeper() && Base::start_array(size); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string& last_read, const Exception& error) {
        failure_ = error_kind(position, last_read, error.id, error.what());
        return false;
    }

    const std::string& failure() const { return failure_; }

private:
    bool deeper() {
        if (++depth_ <= max_json_depth) return true;
        failure_ = fmt::format("nested deeper than {} levels", max_json_depth);
        return false;
    }

    static std::string error_kind(std::size_t position, const std::string& last_read, int id, std::string_view text) {
        // The library's text is "[json.exception.parse_error.101] parse error at line 1, column 2:
        // syntax error while parsing value - invalid literal; last read: '...'; expected ...".
        std::string kind = without_library_prefix(text);
        const std::string quoted = "; last read: '" + last_read + "'";
        if (const auto at = kind.find(quoted); at != std::string::npos) kind.erase(at, quoted.size());
        // Any other text that still holds what was read (a number too large
        // quotes it) is worded by position alone.
        if (id != 101 || (last_read.size() > 1 && kind.find(last_read) != std::string::npos)) {
            return fmt::format("parse error at byte {}: {}", position,
                               id == 406 ? "number out of range" : "not valid JSON");
        }
        return kind;
    }

    int depth_ = 0;
    std::string failure_;
};

}  // namespace

std::string json_error_text(const std::exception& error) { return without_library_prefix(error.what()); }

std::string json_file_text(const Json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string json_wire_text(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text) {
    Json result;
    LimitedBuilder builder(result);
    if (!Json::sax_parse(text, &builder) || builder.is_errored()) {
        return fail_text(builder.failure().empty() ? std::string("not valid JSON") : builder.failure());
    }
    return result;
}

}  // namespace corvane
