// Reading records out of parsed JSON, for .cpp files only (it pulls in the
// whole JSON library). A field of the wrong shape throws ShapeError, which the
// reading module catches at its edge and words as its own error.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "agent/base/json_text.h"

namespace corvane::json_fields {

struct ShapeError {
    std::string text;
};

// "a string", "a number", ...: how a value is named in shape errors.
std::string kind_of(const Json& value);

void require_object(const Json& value, const std::string& what);

// The field, or nothing when it is missing or null.
const Json* optional_field(const Json& object, const std::string& key);
const Json& required_field(const Json& object, const std::string& key);

// The field, which must be a list.
const Json& required_list(const Json& object, const std::string& key);

std::string as_string(const Json& value, const std::string& key);
bool as_bool(const Json& value, const std::string& key);
std::uint64_t as_unsigned(const Json& value, const std::string& key,
                          std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

inline std::string required_string(const Json& object, const std::string& key) {
    return as_string(required_field(object, key), key);
}

inline std::optional<std::string> optional_string(const Json& object, const std::string& key) {
    if (const Json* value = optional_field(object, key)) return as_string(*value, key);
    return std::nullopt;
}

}  // namespace corvane::json_fields
