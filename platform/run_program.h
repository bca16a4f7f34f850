// Runs another program to its end and collects what it said: for asking a
// system tool (the user's service manager) to do something.
#pragma once

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "agent/base/result.h"

namespace corvane::platform {

namespace program_run {
struct Ended {
    // The program's exit status; -1 when a signal ended it.
    int status = 0;
    // Standard output and standard error as they came, cut after 64 KiB.
    std::string output;
};
// No program of that name on the search path.
struct NotFound {};
}  // namespace program_run

using ProgramRun = std::variant<program_run::Ended, program_run::NotFound, Error>;

// Runs name (looked up on PATH) with the arguments, standard input empty.
// The program gets its three standard streams and no other handle or
// descriptor of this process, inheritable or not.
// A program still running after time_limit is killed and reported as an error.
ProgramRun run_program(const std::string& name, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds time_limit);

}  // namespace corvane::platform
