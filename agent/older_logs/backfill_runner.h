// The work of one older-logs run, on its thread (backfill_run.h says how it
// is shared). Private to backfill_run*.cpp and backfill_send.cpp:
// backfill_runner.cpp holds the lock, the plan, the session and the outcome;
// backfill_send.cpp sends the plan's files.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/base/gzip.h"
#include "agent/logs/log_reader.h"
#include "agent/older_logs/backfill_files.h"
#include "agent/older_logs/backfill_run.h"
#include "agent/upload/piece_compressor.h"
#include "agent/upload/processor_requests.h"
#include "agent/upload/server_passes.h"

namespace corvane {

// Why the run ends before its plan does.
struct RunEnd {
    enum class Kind { Stopped, SignInRefused, Failed };
    Kind kind = Kind::Failed;
    std::string text;
};

template <class T = void>
using RunStep = Result<T, RunEnd>;

// One attempt at a request: a temporary failure is retried, a RunEnd ends the run.
struct Temporary {
    std::string text;
};
template <class T>
using Attempt = Result<T, std::variant<Temporary, RunEnd>>;

class BackfillRunner {
public:
    BackfillRunner(BackfillRequest request, const Clock& clock, std::shared_ptr<SharedBackfillProgress> shared,
                   std::shared_ptr<std::atomic<bool>> stop);
    void run();

private:
    // backfill_runner.cpp
    void run_locked();
    bool stopping() const { return stop_->load(); }
    void note(std::string text);
    void change(const std::function<void(BackfillProgress&)>& change);
    void end(BackfillStatus status);
    // Waits in slices of 50 ms; false when a stop came.
    bool wait(Duration how_long);
    // Tries until it works, the run is stopped or it ends the run.
    template <class T>
    RunStep<T> retried(const std::function<Attempt<T>()>& attempt);
    Status write_state();
    RunStep<> save_state();
    std::optional<BackfillStatus> open_session();
    void finish(RunStep<> uploaded);

    // backfill_send.cpp
    struct Sent {};        // the file went up whole
    struct Skipped {};     // passed over; the reason is already published
    struct Rename {        // the processor holds something else under the name
        std::string reason;
    };
    using FileOutcome = std::variant<Sent, Skipped, Rename>;

    RunStep<> upload_plan();
    RunStep<> upload_entry(std::size_t index);
    RunStep<> ensure_pass();
    Attempt<std::vector<ProcessorFile>> list_session();
    RunStep<FileOutcome> send_file(std::size_t index, LogReader& reader, std::uint64_t offset);
    RunStep<std::optional<std::string>> renamed(std::size_t index, const std::string& reason);
    void record_backfilled(const PlannedLog& log);
    void file_started(std::size_t index, std::uint64_t offset);
    void pass_over(const std::filesystem::path& path, PassOverReason reason);

    BackfillRequest request_;
    const Clock& clock_;
    std::shared_ptr<SharedBackfillProgress> shared_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<const HttpClient> http_;
    ServerPasses passes_;
    PieceCompressor pieces_;

    BackfillState state_;
    std::vector<PlannedLog> plan_;
    std::filesystem::path state_path_;

    // Retrying: the last failure's text while failing, and the next wait.
    std::optional<std::string> failing_;
    Duration next_wait_ = std::chrono::seconds(1);

    std::map<std::string, int> renames_;      // per path, in this run
    std::map<std::string, bool> announced_;   // FileStarted sent, per path
    std::vector<std::string> uploaded_names_;  // upload names that went up in this run
};

}  // namespace corvane
