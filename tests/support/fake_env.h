// An environment a test writes itself.
#pragma once

#include <map>
#include <string>

#include "platform/environment.h"

namespace corvane::testing {

// The lambda holds its own copy of the map, so the caller's map may go away; any name not in it
// gives nullopt.
inline platform::EnvLookup fake_env(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        if (auto found = values.find(name); found != values.end()) return found->second;
        return std::nullopt;
    };
}

}  // namespace corvane::testing
