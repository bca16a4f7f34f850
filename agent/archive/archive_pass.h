// One archive pass over a logs folder: unless the player is playing, it
// chooses the logs to move, takes "archiving.lock" in "Corvane archive" (one
// pass per logs folder across processes, and within this one), clears what
// killed passes left behind, and moves each log in turn (archive_log.h).
// Runs on its own thread ("corvane-archive"); shares only the quitting flag
// and its observer with its owner, and hands back a PassOutcome. Nothing but
// its own unfinished files and markers is ever deleted, and a log only once
// its checked archive is on the disk.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>

#include "agent/archive/archive_log.h"
#include "agent/archive/archive_outcome.h"
#include "agent/base/clock.h"

namespace corvane {

inline constexpr const char* archive_folder_name = "Corvane archive";
inline constexpr const char* archive_lock_name = "archiving.lock";
// Partial archives and removal markers older than this belong to a pass that died.
inline constexpr Duration leftover_age = std::chrono::seconds(600);

struct PassInput {
    std::filesystem::path logs_folder;
    std::optional<std::filesystem::path> followed;  // the log the live upload or the activity follower reads
    std::filesystem::path uploads_file;             // uploads.json in the ConfigFolder
    Duration minimum_age;
    Duration playing_window = std::chrono::seconds(600);
    WaitingLogs waiting;  // logs whose removal failed in earlier passes
    const Clock& clock;   // wall time: the age of logs and leftovers
    const std::atomic<bool>& quitting;
    ArchiveObserver observe = [](ArchiveStep, const ArchiveCandidate&, std::uint64_t) {};
};

PassOutcome run_archive_pass(const PassInput& input);

std::filesystem::path archive_folder_of(const std::filesystem::path& logs_folder);

// Whether a file name is that of a partial archive: "{log name}.gz.{process}-{number}.partial".
bool is_partial_archive_name(const std::string& name);

}  // namespace corvane
