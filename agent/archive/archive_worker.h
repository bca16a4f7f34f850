// The archive worker: the service's part that tidies old logs. It runs one
// pass (archive_pass.h) at a time on a thread of its own, "corvane-archive",
// the first at once and each next one a period after the previous ended;
// turns each pass's outcome into notes, saying a notice only when the
// previous pass didn't say it; remembers logs whose removal failed, so that
// they aren't compressed again; and counts failures per path for the
// problem the status shows.
//
// Owned and stepped by the service on its thread. Shares with a pass only a
// record behind a lock (its outcome, the file being worked on) and the
// quitting flag. A pass that ends by an exception is told as "archiving
// stopped unexpectedly"; the logs are untouched and its leftovers are cleaned
// by a later pass.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/archive/archive_outcome.h"
#include "agent/base/clock.h"

namespace corvane {

// The log a pass is compressing or reading back; its byte counts are progress counters.
struct ArchiveFileProgress {
    std::filesystem::path log;
    std::uint64_t done = 0;
    std::uint64_t size = 0;
    bool reading_back = false;
    bool operator==(const ArchiveFileProgress&) const = default;
};

struct ArchiveStatus {
    bool pass_running = false;
    std::optional<ArchiveFileProgress> file;
    bool operator==(const ArchiveStatus&) const = default;
};

// Where a pass works, as the service knows it at the step.
struct ArchivePlace {
    std::filesystem::path logs_folder;
    std::optional<std::filesystem::path> followed;
    std::filesystem::path uploads_file;
};

class ArchiveWorker {
public:
    struct Settings {
        Duration minimum_age;
        Duration playing_window = std::chrono::seconds(600);
        Duration period = std::chrono::seconds(300);
    };

    ArchiveWorker(Settings settings, std::shared_ptr<const Clock> clock);
    // Stops a pass under way and waits for it (it stops at its next read).
    ~ArchiveWorker();
    ArchiveWorker(const ArchiveWorker&) = delete;
    ArchiveWorker& operator=(const ArchiveWorker&) = delete;

    const Settings& settings() const { return settings_; }
    // When the worker next needs a step: its next pass, or soon while a pass runs.
    std::optional<Instant> due() const;
    // Collects a pass that ended, or starts one when due; returns the notes to log.
    std::vector<std::string> step(Instant now, const ArchivePlace& place);
    // Sets the quitting flag for good, waits for a pass under way, and returns its notes.
    std::vector<std::string> stop();

    // "couldn't archive {}: {}" for the first path that failed in more than two passes.
    std::optional<std::string> problem() const;
    ArchiveStatus status() const;

private:
    struct Shared;
    std::vector<std::string> collect(Instant now);
    std::vector<std::string> notes_of(const PassOutcome& outcome);
    void count_failures(const PassOutcome& outcome);

    struct Failure {
        int passes = 0;
        std::string error;
    };

    Settings settings_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<Shared> shared_;
    std::thread pass_;
    Instant next_pass_;
    std::optional<Instant> poll_at_;
    std::set<std::string> last_notices_;
    WaitingLogs waiting_;
    std::map<std::filesystem::path, Failure> failures_;
};

}  // namespace corvane
