// What an archive pass did: the outcome of each log it worked on and of the
// pass as a whole, and the sentences they are told in. Plain values: a pass
// builds them on its own thread and hands them to the worker when it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/base/clock.h"

namespace corvane {

namespace archive_outcome {
struct Archived {
    std::filesystem::path log;
    std::filesystem::path archive;
    std::uint64_t log_size = 0;
    std::uint64_t archive_size = 0;
    bool operator==(const Archived&) const = default;
};
// The archive is checked and named, but the log couldn't be deleted.
struct NotRemoved {
    std::filesystem::path log;
    std::filesystem::path archive;
    std::string error;
    bool operator==(const NotRemoved&) const = default;
};
struct Changed {
    std::filesystem::path log;
    bool operator==(const Changed&) const = default;
};
struct MovedAway {
    std::filesystem::path log;
    std::optional<std::filesystem::path> checked_copy;  // its archive, when one was checked before it went
    bool operator==(const MovedAway&) const = default;
};
// Another pass's removal marker is beside the log.
struct Claimed {
    std::filesystem::path log;
    bool operator==(const Claimed&) const = default;
};
struct NotArchived {
    std::filesystem::path log;
    std::string error;
    bool operator==(const NotArchived&) const = default;
};
struct Quitting {
    std::filesystem::path log;
    bool operator==(const Quitting&) const = default;
};
}  // namespace archive_outcome

using LogOutcome =
    std::variant<archive_outcome::Archived, archive_outcome::NotRemoved, archive_outcome::Changed,
                 archive_outcome::MovedAway, archive_outcome::Claimed, archive_outcome::NotArchived,
                 archive_outcome::Quitting>;

// A log already archived whose removal failed: it goes straight to removal
// while it is still this file, unchanged, and its archive is still there.
struct WaitingForRemoval {
    std::filesystem::path archive;
    std::uint64_t size = 0;
    WallTime modified;
    std::uint64_t key = 0;
    bool operator==(const WaitingForRemoval&) const = default;
};
using WaitingLogs = std::map<std::filesystem::path, WaitingForRemoval>;

struct PassOutcome {
    std::vector<std::filesystem::path> leftovers_removed;
    bool busy = false;  // another pass holds the logs folder
    // What kept the pass from looking for logs, and the path it counts against.
    std::optional<std::string> error;
    std::optional<std::filesystem::path> error_path;
    std::vector<LogOutcome> logs;  // in the order worked on
    WaitingLogs waiting;           // the logs waiting for removal after this pass
    bool looked = false;           // the pass read the logs folder and chose its candidates
};

const std::filesystem::path& outcome_log(const LogOutcome& outcome);
// The error text a failed log counts against it; none for the outcomes that aren't failures.
std::optional<std::string> outcome_failure(const LogOutcome& outcome);

// One note said by a pass. A notice has a key: it is said only when the
// previous pass didn't say the same notice.
struct PassNote {
    std::string text;
    std::optional<std::string> notice_key;
};

std::vector<PassNote> pass_notes(const PassOutcome& outcome);

// Sizes in KB, rounded up.
std::uint64_t kilobytes_rounded_up(std::uint64_t bytes);

}  // namespace corvane
