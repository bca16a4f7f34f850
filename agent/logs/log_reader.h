// Reads an older log from the start or from an offset, through a gzip
// decoder for a ".txt.gz" log, so that the bytes the processor gets are the
// game's own. The file is opened the way the follower opens the game's log:
// other programs stay free to write, move or delete it meanwhile. Offsets
// are 64-bit throughout: logs of several GiB, and gzip logs that decode to
// more than 4 GiB, are read whole.
//
// Owned by one thread. A gzip log that is cut off or damaged fails its read
// with a sentence of its own ("the gzip data ends early", ...); the reader
// is of no further use then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "agent/base/result.h"
#include "platform/file_facts.h"
#include "platform/read_file.h"

namespace corvane {

class LogReader {
public:
    static Result<LogReader, platform::FileError> open(const std::filesystem::path& path, bool gzip);

    LogReader(LogReader&&) noexcept;
    LogReader& operator=(LogReader&&) noexcept;
    ~LogReader();

    // Up to count bytes from the position on; 0 at the end of the log.
    Result<std::size_t> read(char* into, std::size_t count);
    // Moves to offset, or to the end when the log is shorter; a gzip log is
    // decoded forward to it, and opened again first when offset lies behind.
    // Returns where it stands.
    Result<std::uint64_t> seek(std::uint64_t offset);
    std::uint64_t position() const { return position_; }
    Result<platform::FileFacts, platform::FileError> facts() const { return file_.facts(); }

private:
    struct Inflater;
    LogReader(std::filesystem::path path, platform::ReadFile file, bool gzip);
    Result<std::size_t> read_gzip(char* into, std::size_t count);

    std::filesystem::path path_;
    platform::ReadFile file_;
    bool gzip_ = false;
    std::uint64_t position_ = 0;  // in the log's own bytes
    std::unique_ptr<Inflater> inflater_;
};

}  // namespace corvane
