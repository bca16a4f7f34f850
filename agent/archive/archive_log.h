// Moving one log into the archive folder: write its gzip copy under a
// partial name, flush it to disk, read it back and compare it with the log,
// name it, and only then remove the log, under a removal marker that keeps
// two passes from removing the same log. Runs on the pass's thread; every
// failure leaves the log where it was and removes the partial copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "agent/archive/archive_candidates.h"
#include "agent/archive/archive_outcome.h"

namespace corvane {

inline constexpr std::size_t archive_read_size = 1048576;
inline constexpr std::size_t archive_write_buffer = 8192;
inline constexpr int archive_level = 6;

// The points a pass passes through for each log, in order, with the bytes of
// the log handled so far; the worker shows progress from them.
enum class ArchiveStep { Copying, Written, ReadingBack, Checked, Named, Claimed, Deleted };
using ArchiveObserver = std::function<void(ArchiveStep step, const ArchiveCandidate& log, std::uint64_t bytes)>;

struct ArchiveJob {
    std::filesystem::path archive_folder;
    const std::atomic<bool>& quitting;
    const ArchiveObserver& observe;
};

// The archive's name for a log: its file name followed by ".gz".
std::filesystem::path archive_path_of(const std::filesystem::path& archive_folder, const std::filesystem::path& log);

// Archives the log, or accepts an archive already there that holds it, then removes the log.
LogOutcome archive_log(const ArchiveJob& job, const ArchiveCandidate& log);
// For a log whose archive is known to be there: the removal alone.
LogOutcome remove_archived_log(const ArchiveJob& job, const ArchiveCandidate& log,
                               const std::filesystem::path& archive);

}  // namespace corvane
