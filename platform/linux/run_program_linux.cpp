// posix_spawnp without a shell, so every argument stays one argument; both
// output streams share one pipe, read until the program closes it.
#include "platform/run_program.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/default_signals.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/error_text.h"

// The child receives this process's environment as it currently stands.
extern char** environ;

namespace corvane::platform {

namespace {

// Output beyond this limit is dropped, but reading continues so the child never blocks on a full
// pipe.
constexpr std::size_t output_limit = 64 * 1024;

// Owns a posix_spawn_file_actions_t so that it is destroyed on every return. Copying is deleted
// because two copies would destroy it twice.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// A program ended by a signal, including the SIGKILL sent at the deadline, reports -1.
int exit_status_of(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

}  // namespace

ProgramRun run_program(const std::string& name, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds time_limit) {
    int pipe_ends[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 actions below give the child its
    // own stdout and stderr on the write end, and dup2 doesn't carry the flag over.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return Error{fmt::format("can't run {}: {}", name, error_text(errno))};
    const OwnedHandle read_end(pipe_ends[0]);
    OwnedHandle write_end(pipe_ends[1]);
    SpawnActions actions;
    // Standard input comes from /dev/null, so a program that reads input sees end of file instead
    // of waiting.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), descriptor_of(write_end), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), descriptor_of(write_end), STDERR_FILENO);
    // Nothing else of this process goes along, also a descriptor made without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    // argv[0] is the name as given, followed by the arguments and the closing null pointer. argv
    // points into the strings in words, so words must outlive the spawn.
    std::vector<std::string> words{name};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const DefaultSignals attributes;
    pid_t child = 0;
    const int error = posix_spawnp(&child, name.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    // The child holds its own copy: the read end ends when the child's does.
    write_end.reset();
    // ENOENT means posix_spawnp found no such program and is reported as NotFound; any other error
    // carries its text.
    if (error != 0) {
        if (error == ENOENT) return program_run::NotFound{};
        return Error{fmt::format("can't run {}: {}", name, error_text(error))};
    }

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    bool timed_out = false;
    for (;;) {
        // The wait shrinks each turn toward the deadline. Example: with a 2000 ms limit and 1500
        // ms already spent, poll waits at most 500 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd watched{descriptor_of(read_end), POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // When poll returns at the deadline with nothing ready, the loop goes round again so the
        // check above records the timeout.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(descriptor_of(read_end), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 means every copy of the write end is closed, normally because the child
        // ended; a read error also ends the loop.
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
        if (output.size() > output_limit) output.resize(output_limit);
    }
    // Only a timed-out child is killed, but every child is reaped by waitpid, which retries on
    // EINTR so no zombie is left.
    if (timed_out) kill(child, SIGKILL);
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        // Example: 5000 ms reads as "5 s", and 1500 ms reads as "1500 ms".
        const auto limit = time_limit.count() % 1000 == 0 ? fmt::format("{} s", time_limit.count() / 1000)
                                                          : fmt::format("{} ms", time_limit.count());
        return Error{fmt::format("{} didn't end within {}", name, limit)};
    }
    return program_run::Ended{exit_status_of(wait_status), std::move(output)};
}

}  // namespace corvane::platform
