// The program's log file, shared by every thread: "corvane-tray.log" in the
// log folder, rotated to "corvane-tray.log.1" before it would pass its size
// limit. Writing never fails to the caller: a line that can't be written is
// dropped, and a log without a file drops every line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "platform/files.h"

namespace corvane {

class TrayLog {
public:
    static constexpr std::uint64_t default_limit = 1048576;
    static constexpr const char* file_name = "corvane-tray.log";

    // Creates the folder, opens the file for appending and takes its size.
    static Result<std::shared_ptr<TrayLog>> open(const std::filesystem::path& folder, std::uint64_t limit,
                                                 std::shared_ptr<const Clock> clock);
    // A log that drops every line.
    static std::shared_ptr<TrayLog> without_file(std::shared_ptr<const Clock> clock);

    void write(std::string_view message) noexcept;
    // The current file's path; none for a log without a file.
    std::optional<std::filesystem::path> path() const { return path_; }

private:
    TrayLog(std::optional<platform::AppendFile> file, std::optional<std::filesystem::path> path, std::uint64_t limit,
            std::shared_ptr<const Clock> clock);
    void rotate();

    std::mutex mutex_;
    std::optional<platform::AppendFile> file_;
    const std::optional<std::filesystem::path> path_;
    const std::uint64_t limit_;
    std::uint64_t size_ = 0;
    const std::shared_ptr<const Clock> clock_;
};

}  // namespace corvane
