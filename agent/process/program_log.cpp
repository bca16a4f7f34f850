/*
 * Implements ProgramLog. open creates the folder and file, and without_file gives a log whose
 * file_ stays empty. write formats the line, then under the mutex rotates and appends. size_
 * starts at the file's size at open and adds each line written, so the limit holds across
 * restarts. open_program_log falls back to without_file on any failure, and log_faults_to sends
 * fault descriptions through write.
 */
#include "agent/process/program_log.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/process/log_line.h"
#include "platform/fault_hook.h"

namespace corvane {

namespace {

std::filesystem::path rotated_name(const std::filesystem::path& path) {
    auto rotated = path;
    rotated += ".1";
    return rotated;
}

}  // namespace

ProgramLog::ProgramLog(std::optional<platform::AppendFile> file, std::optional<std::filesystem::path> path,
                       std::uint64_t limit, std::shared_ptr<const Clock> clock)
    : file_(std::move(file)), path_(std::move(path)), limit_(limit), clock_(std::move(clock)) {
    if (file_) size_ = file_->size_at_open();
}

Result<std::shared_ptr<ProgramLog>> ProgramLog::open(const std::filesystem::path& folder, std::uint64_t limit,
                                                     std::shared_ptr<const Clock> clock) {
    std::error_code creation;
    std::filesystem::create_directories(folder, creation);
    if (creation) return fail_text(creation.message());
    auto path = folder / file_name;
    auto file = platform::AppendFile::open(path);
    if (!file) return fail(file.error());
    return std::shared_ptr<ProgramLog>(
        new ProgramLog(std::move(file.value()), std::move(path), limit, std::move(clock)));
}

std::shared_ptr<ProgramLog> ProgramLog::without_file(std::shared_ptr<const Clock> clock) {
    return std::shared_ptr<ProgramLog>(new ProgramLog(std::nullopt, std::nullopt, default_limit, std::move(clock)));
}

std::vector<std::filesystem::path> ProgramLog::files() const {
    if (!path_) return {};
    return {*path_, rotated_name(*path_)};
}

void ProgramLog::rotate() {
    // The file is closed before the rename and reopened after. If reopening fails, file_ stays
    // empty and every later write drops its line.
    file_.reset();
    // A failed rename leaves the file growing past the limit until a later rotation works.
    (void)platform::rename_over(*path_, rotated_name(*path_));
    auto reopened = platform::AppendFile::open(*path_);
    if (reopened) file_ = std::move(reopened.value());
    size_ = 0;
}

void ProgramLog::write(std::string_view message) noexcept {
    try {
        // Formatting happens before the lock, which covers only the size test, rotation and the write.
        const std::string line = format_log_line(clock_->wall(), message);
        std::lock_guard lock(mutex_);
        if (!file_) return;
        // size_ != 0 lets a line longer than the limit go into an empty file instead of rotating
        // again. With limit 100 and size_ 90, a 20-byte line rotates first; with size_ 0 it is
        // written as is.
        if (size_ != 0 && size_ + line.size() > limit_) {
            rotate();
            if (!file_) return;
        }
        // Only lines that were written count toward size_.
        if (file_->write(line)) size_ += line.size();
    } catch (...) {
        // Out of memory while formatting: the line is dropped, the caller carries on.
    }
}

std::shared_ptr<ProgramLog> open_program_log(const ConfigFolder& folder, std::ostream& err,
                                             std::shared_ptr<const Clock> clock) {
    auto logs = log_folder(folder);
    if (!logs) {
        err << "corvane-tray: no folder for the log file\n";
        return ProgramLog::without_file(std::move(clock));
    }
    auto log = ProgramLog::open(*logs, ProgramLog::default_limit, clock);
    if (!log) {
        err << fmt::format("corvane-tray: can't open the log file: {}\n", log.error().text);
        return ProgramLog::without_file(std::move(clock));
    }
    return log.value();
}

void log_faults_to(std::shared_ptr<ProgramLog> log) {
    // The hook holds its own shared_ptr, so the log outlives every other owner while the hook is
    // installed.
    platform::install_fault_hook([log = std::move(log)](std::string_view description) {
        log->write(fmt::format("panic: {}", description));
    });
}

}  // namespace corvane
