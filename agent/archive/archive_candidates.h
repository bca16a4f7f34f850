// Which combat logs of a logs folder an archive pass may move: logs the live
// upload sent whole from this computer (uploads.json), that aren't the
// newest, aren't WoWCombatLog.txt, and that the game hasn't written to for
// the minimum age; and whether the player is playing (a log written lately).
// Reads file facts only, never a log's bytes. Runs on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/upload/names_file.h"
#include "platform/file_facts.h"

namespace corvane {

struct ArchiveCandidate {
    std::filesystem::path path;
    std::uint64_t size = 0;
    WallTime modified;
    std::uint64_t key = 0;
    bool operator==(const ArchiveCandidate&) const = default;
};

struct CandidateRules {
    Duration minimum_age;
    Duration playing_window;
    std::optional<std::filesystem::path> followed;  // the log the live upload or the activity follower reads
};

struct FolderLook {
    // A combat log was written within the playing window (or its time lies ahead).
    bool playing = false;
    std::vector<ArchiveCandidate> candidates;  // oldest first; none while playing
};

// archive_after_minutes as a duration, saturating at the longest one.
Duration minimum_age_of_minutes(std::uint64_t minutes);

// The error is "reading the logs folder {}: {}" or "reading {}: {}" for an entry.
Result<FolderLook> look_for_candidates(const std::filesystem::path& logs_folder, const NamesFile& names,
                                       const CandidateRules& rules, WallTime now);

// The facts of a log as its candidacy used them; the error is the system's.
Result<ArchiveCandidate, platform::FileError> candidate_facts(const std::filesystem::path& log);

}  // namespace corvane
