// Starting a program that outlives this one: the update's setup program,
// which replaces the running program and starts it again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "agent/base/result.h"

namespace corvane::platform {

// Starts program with arguments, in working_folder, with no standard input,
// output or error and the default signal handling, in a session of its own so
// that it isn't ended with this process. Doesn't wait for it. The error is
// the system's words.
Status start_detached_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& working_folder);

// The system's folder for temporary files.
Result<std::filesystem::path> temporary_folder();

}  // namespace corvane::platform
