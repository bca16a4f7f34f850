// The second process of the platform's contract tests, started by them as a
// program of its own (never forked, so the same tests run where there is no
// fork). One request per run, one answer line on standard output:
//   lock PATH         "locked", then holds the lock until it is killed; or "held", or "error: …"
//   append PATH TEXT  appends TEXT through AppendFile, then "appended" or "error: …"
//   whoami            "pid N", then "exe PATH"
//   speak STATUS ARG… "out" on standard output, "err" on standard error, then
//                     each ARG in brackets on one line; ends with STATUS
//   input             reads standard input to its end, then "N bytes"
//   flood COUNT       COUNT zero bytes on standard output
//   sleep             sleeps until it is killed
//   write-handle N    writes "leaked" through handle (Windows) or descriptor
//                     N, which its parent holds: "wrote" or "can't write"
//   fault throw|crash with the fault hook in place, lets an exception go
//                     uncaught or touches an address nothing is mapped at;
//                     the hook's description goes to standard error as
//                     "fault: …"
//   no-thread-room thread|backfill
//                     (Linux) caps its address space just above what it
//                     uses, so that no new thread's stack fits, then starts
//                     a named thread ("started" or "refused: …") or an
//                     older-logs run ("finished", then its notes a line each)
#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include "agent/base/text.h"
#include "agent/older_logs/backfill_run.h"
#include "platform/fault_hook.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/named_thread.h"
#include "platform/process.h"

namespace {

using namespace corvane;

int lock(const std::string& path) {
    auto attempt = platform::try_lock_file(utf8_path(path));
    if (std::holds_alternative<platform::LockHeldByAnother>(attempt)) {
        std::cout << "held" << std::endl;
        return 0;
    }
    if (const auto* error = std::get_if<Error>(&attempt)) {
        std::cout << "error: " << error->text << std::endl;
        return 1;
    }
    std::cout << "locked" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int append(const std::string& path, const std::string& text) {
    auto file = platform::AppendFile::open(utf8_path(path));
    if (!file) {
        std::cout << "error: " << file.error().text << std::endl;
        return 1;
    }
    if (auto written = file->write(text); !written) {
        std::cout << "error: " << written.error().text << std::endl;
        return 1;
    }
    std::cout << "appended" << std::endl;
    return 0;
}

int whoami() {
    std::cout << "pid " << platform::process_id() << std::endl;
    auto exe = platform::executable_path();
    std::cout << "exe " << (exe ? path_text(exe.value()) : "error: " + exe.error().text) << std::endl;
    return 0;
}

int speak(int status, int count, char** words) {
    // Unbuffered, so the two streams arrive in the order they were written.
    std::fputs("out\n", stdout);
    std::fflush(stdout);
    std::fputs("err\n", stderr);
    std::fflush(stderr);
    for (int i = 0; i < count; ++i) std::printf("[%s]", words[i]);
    std::printf("\n");
    std::fflush(stdout);
    return status;
}

int input() {
    std::size_t count = 0;
    while (std::fgetc(stdin) != EOF) ++count;
    std::printf("%zu bytes\n", count);
    return 0;
}

int flood(long count) {
    const std::string zeros(static_cast<std::size_t>(count), '\0');
    std::fwrite(zeros.data(), 1, zeros.size(), stdout);
    std::fflush(stdout);
    return 0;
}

int fault(const std::string& kind, std::uintptr_t nowhere) {
    corvane::platform::install_fault_hook([](std::string_view description) {
        std::fprintf(stderr, "fault: %.*s\n", static_cast<int>(description.size()), description.data());
        std::fflush(stderr);
    });
    if (kind == "throw") throw std::runtime_error("nobody catches this");
    // An address known only at run time, so that the compiler keeps the access.
    *reinterpret_cast<volatile int*>(nowhere) = 1;
    return 0;
}

// Whether a handle of the parent's came along.
int write_handle(const std::string& number) {
    const std::uintptr_t value = std::strtoull(number.c_str(), nullptr, 10);
#ifdef _WIN32
    DWORD written = 0;
    const bool wrote = WriteFile(reinterpret_cast<HANDLE>(value), "leaked", 6, &written, nullptr) && written == 6;
#else
    const bool wrote = ::write(static_cast<int>(value), "leaked", 6) == 6;
#endif
    std::cout << (wrote ? "wrote" : "can't write") << std::endl;
    return 0;
}

#ifndef _WIN32
// A fresh process has no stacks of ended threads kept for reuse, so the
// next thread needs a new mapping, and the cap refuses it.
bool leave_no_room_for_a_thread() {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages == 0) return false;
    const rlimit cap{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (2 << 20)), RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

int no_thread_room(const std::string& what) {
    // Made before the cap: the run's request and clock are not what is refused.
    BackfillRequest request{ApiClient("http://127.0.0.1:9", backfill_request_limit, FrontEnd::Cli),
                            "http://127.0.0.1:9", Secret("token"), "user", std::nullopt, "never-made", {}};
    auto clock = std::make_shared<SystemClock>();
    if (!leave_no_room_for_a_thread()) {
        std::cout << "error: can't cap the address space" << std::endl;
        return 1;
    }
    if (what == "thread") {
        auto started = platform::start_named_thread("corvane-helper", [] {});
        if (!started) {
            std::cout << "refused: " << started.error().text << std::endl;
            return 0;
        }
        started->join();
        std::cout << "started" << std::endl;
        return 0;
    }
    BackfillRun run(std::move(request), clock);
    if (run.finished()) std::cout << "finished" << std::endl;
    for (const auto& note : run.take_progress().notes) std::cout << note << std::endl;
    run.stop(false);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Answers are bytes, as on Linux: no "\r" before each line end.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string request = argc > 1 ? argv[1] : "";
    if (request == "lock" && argc == 3) return lock(argv[2]);
    if (request == "append" && argc == 4) return append(argv[2], argv[3]);
    if (request == "whoami" && argc == 2) return whoami();
    if (request == "speak" && argc >= 3) return speak(std::atoi(argv[2]), argc - 3, argv + 3);
    if (request == "input" && argc == 2) return input();
    if (request == "flood" && argc == 3) return flood(std::atol(argv[2]));
    if (request == "write-handle" && argc == 3) return write_handle(argv[2]);
    if (request == "fault" && argc == 3) return fault(argv[2], static_cast<std::uintptr_t>(argc - 3));
#ifndef _WIN32
    if (request == "no-thread-room" && argc == 3) return no_thread_room(argv[2]);
#endif
    if (request == "sleep" && argc == 2) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::cerr << "platform_helper: lock PATH | append PATH TEXT | whoami | speak STATUS ARG... | input | flood COUNT"
                 " | sleep | write-handle N | fault throw|crash | no-thread-room thread|backfill\n";
    return 2;
}
