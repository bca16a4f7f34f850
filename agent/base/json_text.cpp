#include "agent/base/json_text.h"

#include <nlohmann/json.hpp>

namespace corvane {

std::string json_error_text(const std::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with("[json.exception.")) {
        if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    // The parser quotes what it read last: the text it failed on is no part of an error.
    if (const auto quoted = text.find("; last read: "); quoted != std::string_view::npos) text = text.substr(0, quoted);
    return std::string(text);
}

std::string json_file_text(const Json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string json_wire_text(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return fail_text(json_error_text(error));
    }
}

}  // namespace corvane
