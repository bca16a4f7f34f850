// Runs a program of the project as a child process, the way a player or a
// script would: its own environment, its output read through pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

class ChildProcess {
public:
    // env is the child's whole environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output until its standard output (or error) holds text; false on time-out or end of output.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds limit, bool from_stderr = false);
    // Reads whatever output is waiting, without waiting for more, so that a
    // chatty child never blocks on a full pipe.
    void drain();
    // Whether it is still running (its exit status is kept once it ended).
    bool running();
    // On Windows, SIGINT is a Ctrl-Break for the child's own process group
    // (what its console handler hears); any other number ends it at once.
    void signal(int number);
    // Ends it at once, the way a crash or the task manager would.
    void kill_now();
    // The exit status, or nothing when it didn't end in time (it is then killed).
    std::optional<int> wait(std::chrono::milliseconds limit);

    pid_t pid() const { return pid_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void pump(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
#ifdef _WIN32
    // The process's handle and the read ends of its two pipes (HANDLEs).
    std::intptr_t process_ = 0;
    std::intptr_t out_pipe_ = 0;
    std::intptr_t err_pipe_ = 0;
#else
    int out_fd_ = -1;
    int err_fd_ = -1;
#endif
    std::string out_;
    std::string err_;
    std::optional<int> status_;
};

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs to the end (killed after the limit, then status -1).
RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& env,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace corvane::testing
