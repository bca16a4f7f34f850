/*
 * Runs a child with posix_spawn, with standard input from /dev/null and standard output and error
 * going into two pipes whose read ends the object keeps. pump moves whatever is readable into out_
 * and err_. wait_for_output, drain and wait all go through pump, so a child's output is consumed
 * while they wait. The exit status is collected with waitpid and cached in status_, and running,
 * signal and the destructor check that cache.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/linux/default_signals.h"

namespace corvane::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& env) {
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps these ends out of any other process spawned meanwhile; the dup2 file actions
    // still give this child its own copies on descriptors 1 and 2.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    // The child starts with the default signal mask and handlers, whatever the test runner has.
    const platform::DefaultSignals attributes;

    // argv[0] is the program path itself. The char pointers point into argv_text and env_text,
    // which must live until posix_spawn returns.
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    // envp is built only from env, so the child sees none of this process's variables.
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int error = posix_spawn(&pid_, program.c_str(), &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that reads reach end of file once the child's copies are
    // closed.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    if (error != 0) throw std::runtime_error("can't start " + program);
}

ChildProcess::~ChildProcess() {
    // Without a cached status the child may still be running or unreaped, so it is killed and
    // reaped before the descriptors go.
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

void ChildProcess::pump(std::chrono::milliseconds limit) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    // A time-out or a poll error returns with nothing read; a descriptor of -1 is ignored by poll.
    if (poll(fds, 2, static_cast<int>(limit.count())) <= 0) return;
    for (int i = 0; i < 2; ++i) {
        // POLLHUP is included so a closed pipe is read once, returns 0, and gets closed.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
        if (count > 0) {
            (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(count));
        } else {
            // A read of 0 or an error marks that stream ended; once both are -1, no more output
            // can arrive.
            close(fds[i].fd);
            (i == 0 ? out_fd_ : err_fd_) = -1;
        }
    }
}

bool ChildProcess::wait_for_output(const std::string& text, std::chrono::milliseconds limit, bool from_stderr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string& stream = from_stderr ? err_ : out_;
    while (stream.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (out_fd_ < 0 && err_fd_ < 0)) return false;
        // Slices of at most 50 ms keep the deadline checked between reads.
        pump(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

void ChildProcess::drain() {
    for (;;) {
        const std::size_t before = out_.size() + err_.size();
        pump(std::chrono::milliseconds(0));
        // Stops after the first non-blocking pass that adds no bytes.
        if (out_.size() + err_.size() == before) return;
    }
}

bool ChildProcess::running() {
    if (status_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    // A death by signal is recorded as 128 plus the signal number; for example SIGKILL (9) gives
    // 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return false;
}

void ChildProcess::signal(int number) {
    if (!status_) kill(pid_, number);
}

void ChildProcess::kill_now() { signal(SIGKILL); }

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        pump(std::chrono::milliseconds(10));
    }
    while (out_fd_ >= 0 || err_fd_ >= 0) pump(std::chrono::milliseconds(100));
    return status_;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& env, std::chrono::milliseconds limit) {
    ChildProcess child(program, arguments, env);
    auto status = child.wait(limit);
    // A time-out yields -1, and the child's destructor then kills and reaps it.
    return {status.value_or(-1), child.out(), child.err()};
}

}  // namespace corvane::testing
