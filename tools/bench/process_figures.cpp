/*
 * Reads wall time from the steady clock, and a process's CPU time and memory from Linux's /proc
 * stat and status files.
 */
#include "tools/bench/process_figures.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace corvane::bench {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpu_seconds(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th of the line.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Counting starts at 3 because the text after the command begins with the third field, the
    // state.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    // Clock ticks to seconds: for example, 250 ticks at 100 a second is 2.5 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long status_kb(pid_t pid, const std::string& field) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);) {
        // The colon in the match keeps a longer field name from matching; for "VmRSS:   8192 kB",
        // atol skips the spaces and gives 8192.
        if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

}  // namespace corvane::bench
