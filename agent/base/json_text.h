// JSON as the agent writes it: files pretty-printed with two spaces and a
// final line break, wire bodies compact; keys keep the order they were set in.
// Only the forward declarations are included here, to keep compiles light.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "agent/base/result.h"

namespace corvane {

using Json = nlohmann::ordered_json;

std::string json_file_text(const Json& value);
std::string json_wire_text(const Json& value);

// Parses text; the error is the parser's message without the library's prefix.
Result<Json> parse_json(std::string_view text);

// The library's exception message without its "[json.exception...] " prefix.
std::string json_error_text(const std::exception& error);

}  // namespace corvane
