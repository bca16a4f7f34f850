// The live upload: the program's main job. It owns a follower on the logs
// folder, queues the follower's NewLog and Data events, and turns them into
// requests to the log processor of an upload session that the API server
// hands out: each log goes up under a name of its own, in pieces of at most
// 1 MiB, gzip-compressed, at the offset the processor expects. On a new start
// it asks the processor how much of each log it holds and carries on from
// there; uploads.json remembers the names logs went up under.
//
// Runs on the service thread, inside the service's step: each step makes at
// most one upload request (a session or pass request may come before it), so
// it blocks for at most the upload client's time limit. Failures are values:
// a failed step keeps its event queued and tells the service to step again
// after a back-off of 1 s doubling to 30 s; a sign-in the server refused is
// kept and reported by every later step. Nothing that fails loses data: a
// Data event stays queued until the processor holds its bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "agent/api/api_client.h"
#include "agent/base/clock.h"
#include "agent/base/secret.h"
#include "agent/config/config_folders.h"
#include "agent/logs/activity.h"
#include "agent/logs/log_follower.h"
#include "agent/upload/log_upload.h"
#include "agent/upload/names_file.h"
#include "agent/upload/piece_compressor.h"
#include "agent/upload/processor_requests.h"
#include "agent/upload/server_passes.h"
#include "agent/upload/upload_note.h"

namespace corvane {

struct LiveUploadSetup {
    ApiClient client;  // the upload client, with its 30 s limit
    Secret token;
    std::filesystem::path logs_folder;
    std::optional<std::string> processor_override;
    // uploads.json as kept in memory: it outlives the upload, so that what
    // couldn't be written yet is written once writing works again.
    std::shared_ptr<KeptNames> names;
    // A log written within the first window goes up whole; when none was
    // written within the quiet window, a log followed from its end opens no
    // session until the game writes to it again.
    Duration first_window = std::chrono::seconds(600);
    Duration quiet_window = std::chrono::seconds(3600);
};

namespace upload_outcome {
struct Again {  // something was done, or more is waiting: step again at once
    bool operator==(const Again&) const = default;
};
struct Idle {  // nothing to do: step again after the poll interval
    bool operator==(const Idle&) const = default;
};
struct Wait {  // a request failed: step again after the back-off
    Duration backoff;
    bool operator==(const Wait&) const = default;
};
struct SignInRefused {  // the server no longer takes the token
    std::string text;
    bool operator==(const SignInRefused&) const = default;
};
}  // namespace upload_outcome

using StepOutcome =
    std::variant<upload_outcome::Again, upload_outcome::Idle, upload_outcome::Wait, upload_outcome::SignInRefused>;

class LiveUpload {
public:
    static constexpr std::uint64_t piece_limit = 1048576;  // log bytes per request
    static constexpr Duration longest_backoff = std::chrono::seconds(30);

    // Applies the start rule, creates the follower and reads uploads.json.
    // The follower's events feed the shared activity record.
    LiveUpload(LiveUploadSetup setup, std::shared_ptr<SharedActivity> activity, const Clock& clock);
    LiveUpload(const LiveUpload&) = delete;
    LiveUpload& operator=(const LiveUpload&) = delete;
    // Activity is no longer assumed on this upload's account.
    ~LiveUpload();

    StepOutcome step(UploadNotes& notes);
    // Tries to write uploads.json when it has unsaved changes; the upload is dropped afterwards.
    void stop(UploadNotes& notes);

    // For the status.
    const LogUpload* current() const { return upload_ ? &*upload_ : nullptr; }
    // The follower's last error, unless the logs folder doesn't exist.
    const std::optional<std::string>& follower_problem() const { return follower_problem_; }
    const std::optional<std::string>& upload_problem() const { return upload_problem_; }
    bool has_next_log() const { return follower_.has_next(); }
    bool events_queued() const { return !queue_.empty(); }
    WallTime last_accepted() const { return last_accepted_; }
    bool any_accepted() const { return any_accepted_; }
    // The token the upload was started with, for the refused-sign-in handling.
    const Secret& token() const { return passes_.token(); }

private:
    // A NewLog with its number: which log of this run it is.
    struct QueuedLog {
        follow_event::NewLog event;
        std::uint64_t number = 0;
    };
    using QueuedEvent = std::variant<QueuedLog, follow_event::Data>;

    // live_upload.cpp: the follower's events, rewinding, the session calls.
    StepOutcome step_once(UploadNotes& notes);
    void poll_follower(UploadNotes& notes);
    void track(ActivityState& state, const FollowEvent& event, Instant now);
    void take_event(FollowEvent&& event, UploadNotes& notes);
    bool tracker_behind() const;
    void rename(const follow_event::Renamed& renamed, UploadNotes& notes);
    void came_back(const follow_event::Back& back, UploadNotes& notes);
    void set_aside(const follow_event::Older& older, UploadNotes& notes);
    bool follower_reads(const LogUpload& upload) const;
    void rewind(std::uint64_t to, UploadNotes& notes);
    void read_back(std::uint64_t to, UploadNotes& notes);
    void drop_queued_data();
    std::optional<std::uint64_t> first_queued_data() const;
    Status session_call(ApiResult<void> (ServerPasses::*call)());
    void record_name(UploadNotes& notes);

    // live_upload_log.cpp: a NewLog at the front of the queue.
    Status handle_new_log(UploadNotes& notes);
    Result<std::vector<ProcessorFile>> list_session();
    LogUpload decide(const QueuedLog& log, const std::string& looked_for, const std::optional<ProcessorFile>& match,
                     UploadNotes& notes);
    bool copy_of_another_log(const ProcessorFile& match, const std::optional<std::uint64_t>& key) const;
    void line_up(UploadNotes& notes);

    // live_upload_send.cpp: a Data event at the front of the queue.
    Status handle_data(UploadNotes& notes);
    Status check_copy_start(UploadNotes& notes);
    Status send_first_line(UploadNotes& notes);
    Status send_piece(std::string_view bytes, std::uint64_t offset, bool log_data, UploadNotes& notes);
    std::string_view queued_piece_at(std::uint64_t at) const;
    Status answered_beyond(std::uint64_t claimed, const std::string& url, UploadNotes& notes);
    Status answered_differs(UploadNotes& notes);
    Status start_afresh(std::uint64_t at_least, const std::string& why, UploadNotes& notes);
    void announce_again();
    Result<std::optional<std::string>> fresh_first_line(std::uint64_t& from);

    const Clock& clock_;
    std::shared_ptr<SharedActivity> activity_;
    std::shared_ptr<const HttpClient> http_;
    ServerPasses passes_;
    LogFollower follower_;
    std::shared_ptr<KeptNames> kept_names_;
    KeptNames& names_;
    PieceCompressor pieces_;
    Duration quiet_window_;
    bool hold_back_ = false;

    std::deque<QueuedEvent> queue_;
    std::optional<QueuedLog> held_;
    // What the held log's first poll read: bytes that were there before the
    // agent started (a line the game never finished), which don't end the hold.
    std::vector<follow_event::Data> held_data_;
    std::uint64_t polls_ = 0;
    std::uint64_t held_at_poll_ = 0;
    // The log byte up to which the activity tracker has seen the follower's
    // log: bytes read again after a rewind aren't fed twice.
    std::uint64_t tracked_to_ = 0;
    std::uint64_t new_logs_ = 0;
    std::uint64_t follower_log_ = 0;  // the number of the follower's last NewLog
    bool follower_lost_ = false;      // the follower reported that log moved out
    std::optional<LogUpload> upload_;

    // The names the processor has in the session, and the session they belong to.
    std::set<std::string> names_in_use_;
    std::optional<std::string> names_session_;
    bool session_changed_ = false;

    WallTime last_accepted_;
    bool any_accepted_ = false;
    std::optional<Duration> backoff_;
    std::optional<std::string> follower_noted_;  // the follower's last error, as noted
    std::optional<std::string> follower_problem_;
    std::optional<std::string> upload_problem_;
    std::optional<std::string> refusal_;
};

}  // namespace corvane
