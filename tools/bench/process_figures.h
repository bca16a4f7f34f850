// What the benchmarks that run the programs as processes read of them: wall
// time since a start, and a process's CPU time and memory from /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace corvane::bench {

double seconds_since(std::chrono::steady_clock::time_point start);
// User and system CPU time of a process so far (children that ended included).
double cpu_seconds(pid_t pid);
// A line of the process's /proc status, in kB; -1 when it has none.
long status_kb(pid_t pid, const std::string& field);

}  // namespace corvane::bench
