// A run of the older-logs upload: one thread, "corvane-backfill", that takes
// backfill.lock (one run at a time on the computer, shared by the tray's
// service and the command-line agent), plans the chosen logs or the ones a
// stopped run left, opens a backfill session or carries on the stopped one,
// and sends each log to the session's processor in gzip pieces, keeping its
// progress in backfill.json after every change so that a stop, a crash or a
// killed process loses nothing and sends no finished file twice.
//
// The handle shares with the run only the progress (behind its lock) and
// the stop flag. Failures are values: every way a run ends is its status,
// with notes for the log; temporary failures are retried with waits of 1 s
// doubling to 30 s, cut into 50 ms slices so that a stop is taken up within
// one slice, or after the request under way (at most the client's limit).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/api/api_client.h"
#include "agent/base/clock.h"
#include "agent/base/secret.h"
#include "agent/older_logs/backfill_progress.h"

namespace corvane {

struct BackfillRequest {
    ApiClient client;  // the upload client, with a 120 s limit
    std::string server;
    Secret token;
    std::string user;
    std::optional<std::string> processor_override;
    std::filesystem::path config_folder;
    std::vector<std::filesystem::path> files;
    bool carry_on = false;
    std::string visibility = "party";
    std::optional<LogDate> earliest;
    Duration recent_window = std::chrono::seconds(300);
    std::uint64_t piece_size = 8388608;
};

inline constexpr Duration backfill_request_limit = std::chrono::seconds(120);

// True only when backfill.lock exists and another holder has its lock.
bool another_backfill_runs(const std::filesystem::path& config_folder);

class BackfillRun {
public:
    // Starts the thread; the progress begins as Planning.
    BackfillRun(BackfillRequest request, std::shared_ptr<const Clock> clock);
    // Stops the run. A run still under way (a request may take up to the
    // client's limit) is left to end by itself: its thread owns everything
    // it uses, and its files are always whole on disk.
    ~BackfillRun();
    BackfillRun(const BackfillRun&) = delete;
    BackfillRun& operator=(const BackfillRun&) = delete;

    struct Taken {
        BackfillProgress progress;  // without its notes
        std::vector<std::string> notes;
    };
    // A copy of the progress, and the notes queued since the last call.
    Taken take_progress();
    // Only the first call acts.
    void stop(bool signed_out);
    // The status is no longer a running one.
    bool finished();
    // Waits for the thread once the run has finished.
    void join();

private:
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<SharedBackfillProgress> shared_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::atomic<bool> stop_asked_{false};
    std::thread thread_;
};

}  // namespace corvane
