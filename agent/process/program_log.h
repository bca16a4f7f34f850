// The program's own log file, shared by every thread: "corvane-tray.log" in
// the ConfigFolder's "logs" folder, rotated to "corvane-tray.log.1" before it
// would pass its size limit. Writing never fails to the caller: a line that
// can't be written is dropped, and a log without a file drops every line.
// Also the first steps of a front end's start: opening it, and the fault hook
// that puts a dying thread's last words into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/config/config_folders.h"
#include "platform/files.h"

namespace corvane {

class ProgramLog {
public:
    static constexpr std::uint64_t default_limit = 1048576;
    static constexpr const char* file_name = "corvane-tray.log";

    // Creates the folder, opens the file for appending and takes its size.
    static Result<std::shared_ptr<ProgramLog>> open(const std::filesystem::path& folder, std::uint64_t limit,
                                                    std::shared_ptr<const Clock> clock);
    // A log that drops every line.
    static std::shared_ptr<ProgramLog> without_file(std::shared_ptr<const Clock> clock);

    void write(std::string_view message) noexcept;
    // The current file's path; none for a log without a file.
    std::optional<std::filesystem::path> path() const { return path_; }
    // The current file and the one it was last rotated to, newest first (none
    // for a log without a file); either may not be there.
    std::vector<std::filesystem::path> files() const;

private:
    ProgramLog(std::optional<platform::AppendFile> file, std::optional<std::filesystem::path> path, std::uint64_t limit,
               std::shared_ptr<const Clock> clock);
    void rotate();

    std::mutex mutex_;
    std::optional<platform::AppendFile> file_;
    const std::optional<std::filesystem::path> path_;
    const std::uint64_t limit_;
    std::uint64_t size_ = 0;
    const std::shared_ptr<const Clock> clock_;
};

// Opens the log in the ConfigFolder's "logs" folder. Without a folder, or
// when the file can't be opened, says so once on err and gives a log that
// drops its lines: the program runs on without one.
std::shared_ptr<ProgramLog> open_program_log(const ConfigFolder& folder, std::ostream& err,
                                             std::shared_ptr<const Clock> clock);

// Every unrecoverable fault is logged as "panic: {}" before the fault handler
// that was there before runs.
void log_faults_to(std::shared_ptr<ProgramLog> log);

}  // namespace corvane
