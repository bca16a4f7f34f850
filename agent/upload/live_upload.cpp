// The live upload's step, the follower's events and rewinding. A NewLog at
// the front of the queue is handled in live_upload_log.cpp, a Data event in
// live_upload_send.cpp.
#include "agent/upload/live_upload.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/logs/log_listing.h"
#include "platform/read_file.h"

namespace corvane {

namespace {

struct StartRule {
    bool at_end = false;
    bool hold_back = false;
};

// A log written lately goes up whole (the player is playing, or just was);
// otherwise only what the game writes from now on goes up, and a log that
// has been quiet for long opens no session until the game writes to it.
StartRule start_rule(const LiveUploadSetup& setup, WallTime now) {
    const auto stamp = newest_stamp(setup.logs_folder);
    const auto written_within = [&](Duration window) { return stamp && now - *stamp <= window; };
    return {!written_within(setup.first_window), !written_within(setup.quiet_window)};
}

}  // namespace

LiveUpload::LiveUpload(LiveUploadSetup setup, std::shared_ptr<SharedActivity> activity, const Clock& clock)
    : clock_(clock),
      activity_(std::move(activity)),
      http_(setup.client.http()),
      passes_(setup.client, std::move(setup.token), clock, {setup.processor_override, std::nullopt}),
      follower_(setup.logs_folder, false, LogFollower::live_read_limit),
      kept_names_(std::move(setup.names)),
      names_(*kept_names_),
      quiet_window_(setup.quiet_window),
      last_accepted_(clock.wall()) {
    const StartRule rule = start_rule(setup, clock.wall());
    follower_ = LogFollower(setup.logs_folder, rule.at_end, LogFollower::live_read_limit);
    hold_back_ = rule.hold_back;
}

LiveUpload::~LiveUpload() {
    activity_->with_lock([](ActivityState& state) { state.assume_active_while_behind(false); });
}

StepOutcome LiveUpload::step(UploadNotes& notes) {
    const StepOutcome outcome = step_once(notes);
    const bool behind = tracker_behind();
    activity_->with_lock([&](ActivityState& state) { state.assume_active_while_behind(behind); });
    return outcome;
}

// The tracker hasn't seen the follower's log up to where the upload resumes
// in it, or where that is isn't decided yet while more of the log waits: a
// key or a fight that began before it can't be told yet.
bool LiveUpload::tracker_behind() const {
    if (upload_ && !upload_->skip && follower_reads(*upload_) && tracked_to_ < upload_->sent_to) return true;
    const auto* undecided = queue_.empty() ? nullptr : std::get_if<QueuedLog>(&queue_.front());
    return undecided != nullptr && undecided->number == follower_log_ && follower_.more_pending();
}

StepOutcome LiveUpload::step_once(UploadNotes& notes) {
    if (refusal_) return upload_outcome::SignInRefused{*refusal_};
    // The follower reads on only once everything it gave has been handled,
    // so the queue never holds more than one poll's worth.
    if (queue_.empty()) {
        poll_follower(notes);
        if (queue_.empty()) {
            if (follower_.has_next() || follower_.more_pending()) return upload_outcome::Again{};
            names_.save_if_due(notes);
            return upload_outcome::Idle{};
        }
    }
    const bool new_log = std::holds_alternative<QueuedLog>(queue_.front());
    const Status handled = new_log ? handle_new_log(notes) : handle_data(notes);
    if (refusal_) return upload_outcome::SignInRefused{*refusal_};
    if (handled) {
        backoff_.reset();
        if (upload_problem_) {
            upload_problem_.reset();
            notes.push_back({UploadNote::Kind::Recovery, {}});
        }
        return upload_outcome::Again{};
    }
    if (handled.error().text != upload_problem_) notes.push_back({UploadNote::Kind::Retry, handled.error().text});
    upload_problem_ = handled.error().text;
    backoff_ = backoff_ ? std::min<Duration>(*backoff_ * 2, longest_backoff) : Duration(std::chrono::seconds(1));
    return upload_outcome::Wait{*backoff_};
}

void LiveUpload::stop(UploadNotes& notes) {
    if (names_.unsaved()) names_.save(notes);
}

void LiveUpload::poll_follower(UploadNotes& notes) {
    const Instant now = clock_.now();
    ++polls_;
    const auto polled = activity_->with_lock([&](ActivityState& state) {
        return follower_.poll(now, [&](FollowEvent&& event) {
            track(state, event, now);
            take_event(std::move(event), notes);
        });
    });
    // A log that came back resumes where the upload stands.
    if (upload_ && upload_->gone && follower_reads(*upload_)) {
        upload_->gone = false;
        upload_->skip = false;
        rewind(upload_->sent_to, notes);
    }
    if (polled) {
        if (follower_noted_) {
            follower_noted_.reset();
            follower_problem_.reset();
            notes.push_back({UploadNote::Kind::Recovery, {}});
        }
        return;
    }
    std::string worded = polled.error().worded();
    // A logs folder that doesn't exist is noted, but isn't the player's problem to see.
    if (polled.error().folder_missing) {
        follower_problem_.reset();
    } else {
        follower_problem_ = worded;
    }
    if (worded != follower_noted_) notes.push_back({UploadNote::Kind::Retry, worded});
    follower_noted_ = std::move(worded);
}

void LiveUpload::track(ActivityState& state, const FollowEvent& event, Instant now) {
    if (const auto* log = std::get_if<follow_event::NewLog>(&event)) {
        tracked_to_ = log->start;
        state.reset_line();
    } else if (const auto* data = std::get_if<follow_event::Data>(&event)) {
        const std::uint64_t end = data->offset + data->bytes.size();
        if (end <= tracked_to_) return;
        const std::uint64_t seen = tracked_to_ > data->offset ? tracked_to_ - data->offset : 0;
        state.feed(std::string_view(data->bytes).substr(static_cast<std::size_t>(seen)), now);
        tracked_to_ = end;
    }
}

void LiveUpload::take_event(FollowEvent&& event, UploadNotes& notes) {
    std::visit(Overloaded{
                   [&](follow_event::NewLog& log) {
                       follower_log_ = ++new_logs_;
                       follower_lost_ = false;
                       QueuedLog queued{std::move(log), follower_log_};
                       // A log followed from its end after a long quiet spell
                       // waits for the game's next line before it opens a session.
                       held_data_.clear();
                       if (hold_back_ && queued.event.first_line && queued.event.start > 0) {
                           held_ = std::move(queued);
                           held_at_poll_ = polls_;
                       } else {
                           held_.reset();
                           queue_.emplace_back(std::move(queued));
                       }
                   },
                   [&](follow_event::Data& data) {
                       if (held_ && held_at_poll_ == polls_) {
                           held_data_.push_back(std::move(data));
                           return;
                       }
                       if (held_) {
                           queue_.emplace_back(std::move(*held_));
                           held_.reset();
                           for (auto& before : held_data_) queue_.emplace_back(std::move(before));
                           held_data_.clear();
                       }
                       queue_.emplace_back(std::move(data));
                   },
                   [&](follow_event::Renamed& renamed) { rename(renamed, notes); },
                   [&](follow_event::MovedOut& moved) {
                       follower_lost_ = true;
                       notes.push_back(
                           {UploadNote::Kind::Plain,
                            fmt::format("{} was moved out of the logs folder or deleted: read up to byte {}, and "
                                        "anything written to it after that can't be uploaded; waiting for a new log",
                                        path_text(moved.path), moved.read_up_to)});
                   },
                   [&](follow_event::Back& back) { came_back(back, notes); },
                   [&](follow_event::Older& older) { set_aside(older, notes); },
               },
               event);
}

void LiveUpload::rename(const follow_event::Renamed& renamed, UploadNotes& notes) {
    const auto follow = [&](std::filesystem::path& path) {
        if (path == renamed.old_path) path = renamed.new_path;
    };
    for (auto& queued : queue_) {
        if (auto* log = std::get_if<QueuedLog>(&queued)) follow(log->event.path);
    }
    if (held_) follow(held_->event.path);
    if (upload_) follow(upload_->path);
    const auto old_text = path_text(renamed.old_path);
    const auto new_text = path_text(renamed.new_path);
    if (renamed.old_path.parent_path() == renamed.new_path.parent_path()) {
        notes.push_back(
            {UploadNote::Kind::Plain, fmt::format("{} was renamed to {}: still uploading it", old_text, new_text)});
    } else {
        notes.push_back({UploadNote::Kind::Plain,
                         fmt::format("{} was moved to {} by another program (such as Raider.IO's client): still "
                                     "uploading it from there",
                                     old_text, new_text)});
    }
}

// The follower reports only the log it lost last, which is the log of its
// last NewLog; when the upload gave up on that log because it was gone, it
// resumes from where it stood once the poll is over (poll_follower).
void LiveUpload::came_back(const follow_event::Back& back, UploadNotes& notes) {
    follower_lost_ = false;
    if (upload_ && upload_->number == follower_log_) upload_->path = back.path;
    notes.push_back({UploadNote::Kind::Plain,
                     fmt::format("{} is back: carrying on from byte {}", path_text(back.path), back.position)});
}

// A log that isn't the one the game writes goes up only as an older log.
// One taken for the game's by mistake loses what uploads.json says of how
// much of it went up whole: what went up went into the live session, not
// an upload of its own, so the older-logs list offers it again.
void LiveUpload::set_aside(const follow_event::Older& older, UploadNotes& notes) {
    const auto path = path_text(older.path);
    if (!older.followed) {
        notes.push_back({UploadNote::Kind::Plain,
                         fmt::format("{} is older than the log the game is writing: not uploading it live (it can go "
                                     "up as an older log)",
                                     path)});
        return;
    }
    if (older.key) names_.forget_stored(key_text(*older.key));
    if (held_ && held_->event.path == older.path) held_.reset();
    notes.push_back({UploadNote::Kind::Plain,
                     fmt::format("{} isn't the log the game is writing (the game wrote to the log before it again): "
                                 "its live upload stops, and it can go up as an older log",
                                 path)});
}

// The follower still reads the upload's log: its last NewLog was this log's,
// and it hasn't lost it since.
bool LiveUpload::follower_reads(const LogUpload& upload) const {
    return upload.number == follower_log_ && !follower_lost_;
}

void LiveUpload::drop_queued_data() {
    std::erase_if(queue_, [](const QueuedEvent& event) { return std::holds_alternative<follow_event::Data>(event); });
}

// The offset of the first Data event queued for the current log: the events
// at the front, before any NewLog.
std::optional<std::uint64_t> LiveUpload::first_queued_data() const {
    for (const auto& event : queue_) {
        if (std::holds_alternative<QueuedLog>(event)) return std::nullopt;
        return std::get<follow_event::Data>(event).offset;
    }
    return std::nullopt;
}

// Sending goes on from log byte `to`: the follower reads the log again from
// there when it still reads it and has read past it. A move to within or past
// the queued bytes just drops what the processor holds already. A log the
// follower has left for a newer one is read again from its file.
void LiveUpload::rewind(std::uint64_t to, UploadNotes& notes) {
    auto& upload = *upload_;
    upload.sent_to = to;
    if (follower_reads(upload)) {
        // Forward, the follower reads on and the queue drops what the
        // processor holds: the activity tracker sees every byte of the log.
        if (const auto position = follower_.position(); position && to >= *position) return;
        drop_queued_data();
        follower_.seek(to);
        return;
    }
    if (const auto queued = first_queued_data(); queued && *queued <= to) return;
    if (follower_log_ > upload.number) {
        read_back(to, notes);
        return;
    }
    upload.skip = true;
    upload.gone = true;
    notes.push_back({UploadNote::Kind::Plain,
                     fmt::format("can't go back in {}: it was moved or deleted; skipping the rest of it",
                                 path_text(upload.path))});
}

// The processor lacks bytes of a log the follower has left for a newer one:
// they are read again from the file, one piece at a time, and queued ahead of
// what is still queued of the log (or of the newer log), up to where the
// follower had read it. The file was the game's log until the newer one
// began, so it still holds them unless another program cut or removed it.
void LiveUpload::read_back(std::uint64_t to, UploadNotes& notes) {
    auto& upload = *upload_;
    const std::uint64_t until = first_queued_data().value_or(upload.given_to);
    if (to >= until) return;
    const auto path = path_text(upload.path);
    if (!upload.reading_back) {
        upload.reading_back = true;
        notes.push_back({UploadNote::Kind::Plain,
                         fmt::format("going back in {} to byte {}: a newer log has started, so the rest of it is "
                                     "read again from the file",
                                     path, to)});
    }
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(until - to, piece_limit));
    std::string bytes(count, '\0');
    std::optional<platform::FileError> failed;
    std::size_t read = 0;
    if (auto file = platform::ReadFile::open(upload.path)) {
        const auto got = file->read_at(to, bytes.data(), count);
        read = got.count;
        failed = got.error;
    } else {
        failed = file.error();
    }
    if (read < count) {
        upload.skip = true;
        const auto why = failed ? failed->text : fmt::format("it now ends before byte {}", to + count);
        notes.push_back({UploadNote::Kind::Plain,
                         fmt::format("can't go back in {}: a newer log has started, and the file can't give bytes "
                                     "{} to {} again ({}); skipping the rest of it",
                                     path, to, to + count, why)});
        return;
    }
    queue_.push_front(follow_event::Data{std::move(bytes), to});
}

// Every call to the API server goes through here: a refused sign-in is kept
// for every later step, and a new session empties the names in use.
Status LiveUpload::session_call(ApiResult<void> (ServerPasses::*call)()) {
    auto done = (passes_.*call)();
    if (passes_.session() != names_session_) {
        names_session_ = passes_.session();
        names_in_use_.clear();
        session_changed_ = true;
    }
    if (done) return {};
    if (done.error().kind == ApiError::Kind::NotSignedIn) refusal_ = done.error().text();
    return fail_text(done.error().text());
}

// The name the current log goes up under, kept in uploads.json for the
// session so that it carries on under that name after a rename and a restart.
void LiveUpload::record_name(UploadNotes& notes) {
    const auto& upload = *upload_;
    if (!upload.key || !names_session_) return;
    const auto file = key_text(*upload.key);
    if (names_.has(*names_session_, file, upload.name)) return;
    names_.add(Named{*names_session_, file, upload.name, std::nullopt}, notes);
}

}  // namespace corvane
