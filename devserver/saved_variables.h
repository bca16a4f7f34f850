// A reader of the Lua syntax the game writes SavedVariables files in: one
// assignment per variable ("CorvaneDB = { ... }"), tables with ["key"] = value
// and positional entries, strings with Lua's escapes, numbers, booleans and
// nil, and "-- [1]" comments. It reads data only; nothing in the file runs.
//
// The file comes from outside: every failure is an error naming the line,
// never quoting the text, and tables nest at most 64 deep.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/base/result.h"

namespace corvane::devserver {

struct LuaValue;
using LuaTable = std::vector<std::pair<LuaValue, LuaValue>>;  // in file order

struct LuaValue {
    enum class Type { Nil, Boolean, Number, String, Table };
    Type type = Type::Nil;
    bool boolean = false;
    double number_value = 0;
    std::string text;
    std::shared_ptr<LuaTable> entries;

    static LuaValue of(bool value);
    static LuaValue of(double value);
    static LuaValue of(std::string value);
    static LuaValue of(std::shared_ptr<LuaTable> value);

    const std::string* string() const { return type == Type::String ? &text : nullptr; }
    const double* number() const { return type == Type::Number ? &number_value : nullptr; }
    const LuaTable* table() const { return type == Type::Table ? entries.get() : nullptr; }
    // A table's entry under a string key, or under a number; nothing when absent.
    const LuaValue* field(std::string_view key) const;
    const LuaValue* item(double index) const;
    bool operator==(const LuaValue& other) const;
};

// The file's variables by name.
Result<std::map<std::string, LuaValue>> read_saved_variables(std::string_view text);

}  // namespace corvane::devserver
