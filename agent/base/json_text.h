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

// Values nested deeper than this are refused: nothing the agent reads needs
// more than a few levels, and deeper ones would exhaust the stack.
inline constexpr int max_json_depth = 256;

// Parses text. The error names where the text went wrong and how (the line
// and column, or the byte) and never quotes the text itself.
Result<Json> parse_json(std::string_view text);

// The message of a type or range error of the library (a value read as the
// wrong type) without its "[json.exception...] " prefix. Parse errors go
// through parse_json alone, whose texts quote nothing.
std::string json_error_text(const std::exception& error);

}  // namespace corvane
