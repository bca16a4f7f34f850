// The SavedVariables file the game writes for Corvane's addon, made by
// playing two characters in the addon's Lua tests' fake game (a real lua5.1
// process): the file the server's reader and the end-to-end tests work on.
// The Windows build's tests read the file the fake game wrote when they were
// built.
#pragma once

#include <string>

namespace corvane::testing {

// The file's bytes; the test fails at once when the fake game can't make it.
std::string addon_saved_variables();

}  // namespace corvane::testing
