// CreateProcessW with a quoted command line and no shell; both output streams
// share one pipe, read on a thread of its own while this one waits for the
// program with the time limit. The program inherits its three standard
// handles and nothing else (windows/child_startup.h). The program is looked up on PATH here, not by
// CreateProcessW, which would try the current folder first.
#include "platform/run_program.h"

#include <windows.h>

#include <fmt/format.h>
#include <pthread.h>

#include <optional>
#include <thread>

#include "platform/named_thread.h"
#include "platform/windows/child_startup.h"
#include "platform/windows/command_line.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide_text.h"

namespace corvane::platform {

namespace {

constexpr std::size_t output_limit = 64 * 1024;

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
    const std::filesystem::path wanted = std::filesystem::path(wide_text(name));
    std::vector<std::filesystem::path> candidates{wanted};
    if (!wanted.has_extension()) candidates.push_back(std::filesystem::path(wanted).replace_extension(L".exe"));
    const auto exists = [](const std::filesystem::path& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    };
    if (wanted.has_parent_path()) {
        for (const auto& candidate : candidates) {
            if (exists(candidate)) return candidate;
        }
        return std::nullopt;
    }
    std::wstring path(32767, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring folder = path.substr(start, end - start);
        if (!folder.empty()) {
            for (const auto& candidate : candidates) {
                if (exists(folder / candidate)) return folder / candidate;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

ProgramRun run_program(const std::string& name, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds time_limit) {
    const auto program = find_on_path(name);
    if (!program) return program_run::NotFound{};
    const auto failed = [&name](DWORD error) { return Error{fmt::format("can't run {}: {}", name, system_error_text(error))}; };

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE pipe_read = nullptr;
    HANDLE pipe_write = nullptr;
    if (!CreatePipe(&pipe_read, &pipe_write, &inheritable, 0)) return failed(GetLastError());
    const OwnedHandle read_end = owned(pipe_read);
    OwnedHandle write_end = owned(pipe_write);
    SetHandleInformation(handle_of(read_end), HANDLE_FLAG_INHERIT, 0);
    OwnedHandle no_input = owned(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));

    auto startup = ChildStartup::make(no_input.is_open() ? handle_of(no_input) : INVALID_HANDLE_VALUE,
                                      handle_of(write_end), handle_of(write_end));
    if (!startup) return Error{fmt::format("can't run {}: {}", name, startup.error().text)};
    std::wstring line = command_line(*program, arguments);
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, (*startup)->inherits_handles(),
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, nullptr, (*startup)->info(), &started);
    const DWORD create_error = GetLastError();
    // The child holds its own copies: the read end ends when the child's does.
    write_end.reset();
    no_input.reset();
    if (!created) return failed(create_error);
    const OwnedHandle process = owned(started.hProcess);
    const OwnedHandle first_thread = owned(started.hThread);  // never used; closed with the rest

    std::string output;
    auto reading = start_named_thread("corvane-run-output", [read_end = handle_of(read_end), &output] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            if (output.size() < output_limit) output.append(buffer, std::min<std::size_t>(got, output_limit - output.size()));
        }
    });
    if (!reading) {
        TerminateProcess(handle_of(process), 1);
        return Error{fmt::format("can't run {}: {}", name, reading.error().text)};
    }
    std::thread& reader = *reading;
    const DWORD waited = WaitForSingleObject(handle_of(process), static_cast<DWORD>(time_limit.count()));
    const bool timed_out = waited != WAIT_OBJECT_0;
    if (timed_out) {
        TerminateProcess(handle_of(process), 1);
        WaitForSingleObject(handle_of(process), INFINITE);
        // A program of its own may still hold the pipe open: stop reading rather than wait for it.
        CancelSynchronousIo(pthread_gethandle(reader.native_handle()));
    }
    reader.join();
    DWORD exit_code = 0;
    GetExitCodeProcess(handle_of(process), &exit_code);
    if (timed_out) {
        const auto limit = time_limit.count() % 1000 == 0 ? fmt::format("{} s", time_limit.count() / 1000)
                                                          : fmt::format("{} ms", time_limit.count());
        return Error{fmt::format("{} didn't end within {}", name, limit)};
    }
    return program_run::Ended{static_cast<int>(exit_code), std::move(output)};
}

}  // namespace corvane::platform
