// ChildProcess on Windows: CreateProcessW with a quoted command line, the
// given environment, and anonymous pipes read without blocking through
// PeekNamedPipe; the child inherits those pipes and no other handle.
#include <windows.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "platform/windows/child_startup.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"
#include "tests/support/child_process.h"

namespace corvane::testing {

namespace {

// The header keeps handles as std::intptr_t; this casts one back for the API calls.
HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// A Windows program's text output ends its lines with CR LF; the tests read
// lines as the other systems write them. Only whole pairs are folded (a CR
// alone stays), also one split between two reads.
void append_output(std::string& into, const char* data, std::size_t count) {
    // The scan restarts at the last byte already held, so a CR from the previous read can pair
    // with an LF at the start of this one. For example, "a\r" then "\nb": from is 1, the buffer
    // becomes "a\r\nb", and the result is "a\nb".
    const std::size_t from = into.empty() ? 0 : into.size() - 1;
    into.append(data, count);
    std::size_t out = from;
    for (std::size_t in = from; in < into.size(); ++in) {
        // A CR with nothing after it yet is kept; a later read starting with LF still folds it,
        // since the scan starts at that CR.
        if (into[in] == '\r' && in + 1 < into.size() && into[in + 1] == '\n') continue;
        into[out++] = into[in];
    }
    into.resize(out);
}

// Builds the block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: entries of name=value,
// each ending in a NUL, and one extra NUL ending the block. The std::map gives them in sorted
// order.
std::wstring environment_block(const std::map<std::string, std::string>& env) {
    std::map<std::wstring, std::wstring> variables;
    // Kept from this process: SystemRoot, which Windows programs can't start
    // without, and under Wine its own WINE… variables, which start the next process.
    if (wchar_t* inherited = GetEnvironmentStringsW()) {
        // The inherited strings are NUL-terminated entries followed by an empty one; each step
        // skips an entry and its terminator.
        for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            // The search starts at index 1, so a name that itself begins with '=' is not cut down
            // to an empty name.
            const auto equals = text.find(L'=', 1);
            if (equals == std::wstring_view::npos) continue;
            const std::wstring name(text.substr(0, equals));
            // SystemRoot is matched ignoring case, while the WINE prefix must match exactly.
            if (_wcsicmp(name.c_str(), L"SystemRoot") == 0 || name.rfind(L"WINE", 0) == 0) {
                variables[name] = std::wstring(text.substr(equals + 1));
            }
        }
        FreeEnvironmentStringsW(inherited);
    }
    // Entries from env come last, so they replace a kept variable of the same name.
    for (const auto& [name, value] : env) variables[platform::wide_text(name)] = platform::wide_text(value);
    std::wstring block;
    for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
    block += L'\0';
    return block;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& env) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inheritable, 0) || !CreatePipe(&err_read, &err_write, &inheritable, 0)) {
        throw std::runtime_error("pipe");
    }
    // The read ends stay with this process; the child gets only the write ends and the NUL handle,
    // which were created inheritable.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    // Standard input reads the NUL device, so a child reading input sees end of file at once.
    const HANDLE no_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                        OPEN_EXISTING, 0, nullptr);
    // Only these three go to the child, so a child left running never holds
    // another child's pipe, nor the test's own output, open.
    auto startup = platform::ChildStartup::make(no_input, out_write, err_write);
    if (!startup) throw std::runtime_error(startup.error().text);
    const std::filesystem::path program_path(platform::wide_text(program));
    // CreateProcessW may modify the command-line buffer, which is why a mutable string's data() is
    // passed.
    std::wstring line = platform::command_line(program_path, arguments);
    std::wstring block = environment_block(env);
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessW(
        program_path.c_str(), line.data(), nullptr, nullptr, (*startup)->inherits_handles(),
        CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT, block.data(), nullptr,
        (*startup)->info(), &started);
    // The write ends are closed whether or not the call succeeded, so only the child holds them
    // and the read ends report closing when it exits.
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (no_input != INVALID_HANDLE_VALUE) CloseHandle(no_input);
    out_pipe_ = reinterpret_cast<std::intptr_t>(out_read);
    err_pipe_ = reinterpret_cast<std::intptr_t>(err_read);
    if (!created) throw std::runtime_error("can't start " + program);
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(started.hThread);
    process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    // The process id also serves as the id of the new process group made by
    // CREATE_NEW_PROCESS_GROUP, which signal() targets with Ctrl-Break.
    pid_ = static_cast<pid_t>(started.dwProcessId);
}

ChildProcess::~ChildProcess() {
    if (process_ != 0) {
        if (!status_) {
            // The child is terminated and waited for, so it has ended before its handle is closed.
            TerminateProcess(as_handle(process_), 1);
            WaitForSingleObject(as_handle(process_), INFINITE);
        }
        CloseHandle(as_handle(process_));
    }
    if (out_pipe_ != 0) CloseHandle(as_handle(out_pipe_));
    if (err_pipe_ != 0) CloseHandle(as_handle(err_pipe_));
}

// Works by polling. Each pass peeks both pipes and reads what waits, and pump returns after any
// pass that read or closed something. It also returns once the deadline passes or both pipes are
// closed; otherwise it sleeps 5 ms and tries again. A limit of 0 makes exactly one pass.
void ChildProcess::pump(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool any = false;
        for (int i = 0; i < 2; ++i) {
            std::intptr_t& pipe = i == 0 ? out_pipe_ : err_pipe_;
            if (pipe == 0) continue;
            DWORD waiting = 0;
            // A close counts as progress, so callers recheck their conditions right away.
            if (!PeekNamedPipe(as_handle(pipe), nullptr, 0, nullptr, &waiting, nullptr)) {
                CloseHandle(as_handle(pipe));  // the child's end is closed: all of its output is here
                pipe = 0;
                any = true;
                continue;
            }
            // Reading only when bytes wait keeps ReadFile from blocking on an empty pipe.
            if (waiting == 0) continue;
            char buffer[4096];
            DWORD count = 0;
            // At most 4096 bytes per pipe per pass. For example, 10000 waiting bytes take three
            // calls: 4096, 4096 and 1808.
            if (ReadFile(as_handle(pipe), buffer, std::min<DWORD>(waiting, sizeof buffer), &count, nullptr) && count > 0) {
                append_output(i == 0 ? out_ : err_, buffer, count);
                any = true;
            }
        }
        if (any || std::chrono::steady_clock::now() >= deadline || (out_pipe_ == 0 && err_pipe_ == 0)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildProcess::wait_for_output(const std::string& text, std::chrono::milliseconds limit, bool from_stderr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string& stream = from_stderr ? err_ : out_;
    while (stream.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (out_pipe_ == 0 && err_pipe_ == 0)) return false;
        pump(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

void ChildProcess::drain() {
    for (;;) {
        const std::size_t before = out_.size() + err_.size();
        pump(std::chrono::milliseconds(0));
        if (out_.size() + err_.size() == before) return;
    }
}

bool ChildProcess::running() {
    if (status_) return false;
    // A signalled process handle means the process has ended; its exit code is then read and
    // cached.
    if (WaitForSingleObject(as_handle(process_), 0) != WAIT_OBJECT_0) return true;
    DWORD code = 0;
    GetExitCodeProcess(as_handle(process_), &code);
    status_ = static_cast<int>(code);
    return false;
}

void ChildProcess::signal(int number) {
    if (status_) return;
    // SIGINT goes as Ctrl-Break to the child's process group. If that call fails, the code falls
    // through to terminate the process.
    if (number == SIGINT && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_))) return;
    // The exit code mimics a POSIX signal death; for example SIGTERM (15) gives 143.
    TerminateProcess(as_handle(process_), 128 + static_cast<UINT>(number));
}

// Terminates with SIGTERM's number, so the status reads 143.
void ChildProcess::kill_now() { signal(SIGTERM); }

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // running() caches the exit code, so this loop ends on the first check after the process has
    // ended.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        pump(std::chrono::milliseconds(10));
    }
    while (out_pipe_ != 0 || err_pipe_ != 0) pump(std::chrono::milliseconds(100));
    return status_;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& env, std::chrono::milliseconds limit) {
    ChildProcess child(program, arguments, env);
    auto status = child.wait(limit);
    // A time-out yields -1; the destructor then terminates the child and waits for it.
    return {status.value_or(-1), child.out(), child.err()};
}

}  // namespace corvane::testing
