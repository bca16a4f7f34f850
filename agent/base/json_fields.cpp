/*
 * Checks the shape of parsed JSON and reads fields out of it. Any mismatch throws ShapeError with
 * a sentence that names the field and, through kind_of, what was found instead. The lookups
 * (optional_field, required_field, required_list) find a field, and the as_ functions then convert
 * it.
 */
#include "agent/base/json_fields.h"

#include <fmt/format.h>

namespace corvane::json_fields {

// Booleans are named by their value, so an error reads "should be a string, not true".
std::string kind_of(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "a list";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";  // never which: it is the file's, not ours
        default: return "something else";
    }
}

void require_object(const Json& value, const std::string& what) {
    if (!value.is_object()) throw ShapeError{fmt::format("{} should be an object, not {}", what, kind_of(value))};
}

// A null field counts as absent here. required_field returns it as it is, so a null required
// string fails in as_string as "not null".
const Json* optional_field(const Json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json& required_field(const Json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) throw ShapeError{fmt::format("missing field {}", key)};
    return *found;
}

std::string as_string(const Json& value, const std::string& key) {
    if (!value.is_string()) throw ShapeError{fmt::format("{} should be a string, not {}", key, kind_of(value))};
    return value.get<std::string>();
}

const Json& required_list(const Json& object, const std::string& key) {
    const Json& list = required_field(object, key);
    if (!list.is_array()) throw ShapeError{fmt::format("{} should be a list, not {}", key, kind_of(list))};
    return list;
}

bool as_bool(const Json& value, const std::string& key) {
    if (!value.is_boolean()) throw ShapeError{fmt::format("{} should be true or false, not {}", key, kind_of(value))};
    return value.get<bool>();
}

// Only values stored as unsigned integers pass, so -1 and 3.0 both fail. With max 10, a value of
// 11 gives "should be a whole number from 0 to 10, not that number", which keeps the number out of
// the message.
std::uint64_t as_unsigned(const Json& value, const std::string& key, std::uint64_t max) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        const std::string found = value.is_number() ? "that number" : kind_of(value);
        throw ShapeError{fmt::format("{} should be a whole number from 0 to {}, not {}", key, max, found)};
    }
    return value.get<std::uint64_t>();
}

}  // namespace corvane::json_fields
