// The combat log follower: watches the logs folder, decides which file is the
// game's current combat log, reads what the game appended since the last
// look and reports it, and keeps its hold on the log when another program
// renames or moves it. Its owner calls poll at its own pace; the follower does
// no waiting of its own and takes every time from the caller.
//
// Owned by one owner (the live upload, or the service's activity-only
// follower) and used on the service thread only. A poll fails with a folder
// error (the logs folder couldn't be listed) or a log error (the current or
// chosen log couldn't be read); the follower stays usable and the next poll
// carries on.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/logs/follow_event.h"
#include "agent/logs/log_listing.h"
#include "platform/read_file.h"

namespace corvane {

struct FollowError {
    enum class Kind { Folder, Log };
    Kind kind = Kind::Folder;
    std::filesystem::path path;  // the logs folder, or the log
    std::string text;
    bool folder_missing = false;  // a folder error because the logs folder doesn't exist
    bool operator==(const FollowError&) const = default;

    // "reading the logs folder {}: {}" or "reading {}: {}".
    std::string worded() const;
};

class LogFollower {
public:
    using Sink = std::function<void(FollowEvent&&)>;

    static constexpr std::uint64_t live_read_limit = 8388608;      // 8 MiB
    static constexpr std::uint64_t activity_read_limit = 1048576;  // 1 MiB
    static constexpr Duration grace = std::chrono::seconds(10);
    static constexpr Duration linger = std::chrono::seconds(60);
    static constexpr std::size_t tail_size = 64;
    // Logs given up for a newer one that are still watched for growth.
    static constexpr std::size_t left_watched = 16;

    // start_at_end applies to the log chosen on the first poll only.
    LogFollower(std::filesystem::path logs_folder, bool start_at_end, std::uint64_t read_limit);

    // One pass: does what has fallen due and hands each event to sink as it happens.
    Result<void, FollowError> poll(Instant now, const Sink& sink);
    // Moves the current log's reading position (the owner rewinds) and reads at the next poll.
    void seek(std::uint64_t position);
    // A newer log waits until the current one has been read to its end.
    bool has_next() const { return next_.has_value(); }
    // The last read filled the read limit: more may be waiting.
    bool more_pending() const { return current_ && current_->more_pending; }

    const std::filesystem::path& logs_folder() const { return logs_folder_; }
    std::optional<std::filesystem::path> current_path() const;
    std::optional<std::uint64_t> position() const;

private:
    struct FollowedLog {
        std::filesystem::path path;
        std::optional<platform::ReadFile> handle;
        std::optional<platform::FileIdentity> identity;  // only where identities are stable
        std::optional<WallTime> created;
        std::uint64_t position = 0;
        bool more_pending = false;
        Instant last_data{};
        std::optional<Instant> first_failure;
        bool moved = false;
        std::optional<std::string> first_line;
        // The last bytes read before position, checked before each read: a
        // log the game cut short and wrote again past that point is another
        // log. Unknown after a seek, when it is learnt again unchecked.
        std::optional<std::string> tail = std::string();
    };

    // Where the current log is: still at its path, given time to reappear, or failed.
    enum class Whereabouts { There, Missing, Failed };

    Result<std::optional<FollowedLog>, FollowError> open_log(const ListedLog& log, bool at_end, Instant now) const;
    follow_event::NewLog new_log_event(const FollowedLog& log, bool restarted) const;
    bool same_file(const ListedLog& listed, const FollowedLog& log) const;
    void mark_handled(const ListedLog& log);
    std::optional<std::uint64_t> key_of(const ListedLog& log) const;
    std::optional<std::uint64_t> key_of(const FollowedLog& log) const;
    void note_followed(const std::vector<ListedLog>& listed);
    bool older_than_followed(const ListedLog& log) const;
    void watch_left(const std::vector<ListedLog>& listed, Instant now, const Sink& sink);
    void go_back(std::size_t index, Instant now, const Sink& sink);

    void look_for_lost(const std::vector<ListedLog>& listed, Instant now, const Sink& sink);
    void recognise_known(const std::vector<ListedLog>& listed, const Sink& sink);
    Result<void, FollowError> choose_new(const std::vector<ListedLog>& listed, Instant now, const Sink& sink);
    Result<void, FollowError> move_on(const std::vector<ListedLog>& listed, Instant now, const Sink& sink,
                                      bool& current_read);
    Result<void, FollowError> poll_current(const std::vector<ListedLog>* listed, Instant now, const Sink& sink);

    Whereabouts locate(const std::vector<ListedLog>* listed, std::optional<platform::FileFacts>& at_path,
                       FollowError& error) const;
    std::optional<std::filesystem::path> look_nearby(const FollowedLog& log) const;
    Result<void, FollowError> read_current(const platform::FileFacts& at_path, Instant now, const Sink& sink);
    Result<std::optional<std::uint64_t>, FollowError> start_over(const Sink& sink);
    Result<bool, FollowError> tail_still_there(FollowedLog& log) const;
    void release(Instant now);
    FollowError log_error(const std::filesystem::path& path, std::string text) const;

    std::filesystem::path logs_folder_;
    std::optional<FollowedLog> current_;
    std::optional<FollowedLog> next_;
    std::optional<FollowedLog> lost_;
    // The logs given up for a newer one, oldest first, read to their ends:
    // the game doesn't write to a log once it has begun another, so one of
    // them growing means the newer one wasn't the game's.
    std::deque<FollowedLog> left_;
    // The latest write seen to a followed log, and the time in the name of
    // the log followed last: what a log put in the folder later must be newer than.
    std::optional<WallTime> followed_written_;
    std::optional<std::int64_t> followed_named_;
    std::unordered_set<std::filesystem::path::string_type> handled_;  // paths, in their native form
    // Handled paths whose identity is in handled_ids_.
    std::unordered_set<std::filesystem::path::string_type> identity_taken_;
    // With the creation time: Linux hands a deleted file's inode number to
    // the next new file, where NTFS's file index would differ.
    std::set<std::pair<platform::FileIdentity, std::optional<WallTime>>> handled_ids_;
    std::optional<bool> stable_ids_;  // learnt on the first poll
    bool start_at_end_;
    bool first_poll_done_ = false;
    bool listed_once_ = false;  // the logs already there when the folder was first listed are handled
    std::uint64_t read_limit_;
};

}  // namespace corvane
