// A NewLog at the front of the queue: which session it goes into, what the
// processor holds of it already, under which name it goes up and from where,
// and lining the follower up with that. The NewLog leaves the queue only once
// all of this is decided, so that a failed request can't let the log's Data
// go up under the previous log's name.
#include <fmt/format.h>

#include <algorithm>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/upload/live_upload.h"
#include "agent/upload/upload_names.h"
#include "platform/file_facts.h"

namespace corvane {

namespace {

std::string file_name_of(const std::filesystem::path& path) { return path_text(path.filename()); }

// A whole log's copy can't be longer than the log, nor a followed one's than
// its first line and the log from where it was followed. A log gone
// meanwhile is taken at the processor's word: it isn't read any more.
bool holds_more_than_the_log(const ProcessorFile& match, const std::filesystem::path& path) {
    auto facts = platform::file_facts(path);
    if (!facts) return false;
    std::uint64_t most = facts->size;
    if (const auto followed = read_followed(match.name)) {
        most = facts->size < followed->from ? followed->prefix : followed->prefix + (facts->size - followed->from);
    }
    return match.bytes > most;
}

// The newest entry that is the name looked for, or that name with an ".r" or
// ".f" insertion.
std::optional<ProcessorFile> find_match(const std::vector<ProcessorFile>& files, const std::string& looked_for) {
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (match_name(file->name, looked_for)) return *file;
    }
    return std::nullopt;
}

}  // namespace

Status LiveUpload::handle_new_log(UploadNotes& notes) {
    // What the processor still lacks of the log before goes first.
    const QueuedLog& next = std::get<QueuedLog>(queue_.front());
    if (upload_ && upload_->number != next.number && !upload_->skip && upload_->sent_to < upload_->given_to) {
        rewind(upload_->sent_to, notes);
        return {};
    }
    const QueuedLog log = std::get<QueuedLog>(queue_.front());
    const auto& event = log.event;
    const auto path = path_text(event.path);

    if (event.start > 0 && !event.first_line && hold_back_) {
        notes.push_back(
            {UploadNote::Kind::Plain,
             fmt::format("{} has no COMBAT_LOG_VERSION line to follow it from: waiting for a new log", path)});
        queue_.pop_front();
        upload_ = LogUpload{log.number, event.key, event.path, file_name_of(event.path)};
        upload_->sent_to = event.start;
        upload_->skip = true;
        return {};
    }

    // After a long quiet spell the next log goes into a session of its own.
    const WallTime wall = clock_.wall();
    const auto quiet = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(wall - last_accepted_));
    if (quiet >= quiet_window_) {
        if (auto opened = session_call(&ServerPasses::new_session); !opened) return opened;
        last_accepted_ = wall;
        notes.push_back(
            {UploadNote::Kind::Plain,
             fmt::format("a new log after {} minutes without uploading: session {}",
                         std::chrono::duration_cast<std::chrono::minutes>(quiet_window_).count(), *passes_.session())});
    }
    if (auto got = session_call(&ServerPasses::get); !got) return got;
    auto files = list_session();
    if (!files) return fail(files.error());
    session_changed_ = false;
    for (const auto& file : *files) names_in_use_.insert(file.name);

    const std::string file_name = file_name_of(event.path);
    std::string looked_for = file_name;
    if (event.key) {
        if (const Named* named = names_.latest(*names_session_, key_text(*event.key))) {
            // An ".r" or ".f" form of the file name is no sign of a rename.
            if (!match_name(named->name, file_name)) {
                notes.push_back({UploadNote::Kind::Plain,
                                 fmt::format("{} went up before as {} (it was renamed since): carrying on as that",
                                             path, named->name)});
            }
            looked_for = named->name;
        }
    }
    const auto match = find_match(*files, looked_for);

    queue_.pop_front();
    // A log announced again in a new session keeps what the follower gave of it.
    const std::uint64_t given_to = upload_ && upload_->number == log.number ? upload_->given_to : 0;
    upload_ = decide(log, looked_for, match, notes);
    upload_->given_to = std::max(upload_->given_to, given_to);
    record_name(notes);
    if (!upload_->skip) line_up(notes);
    return {};
}

// The session's listing; the pass is renewed once when the processor refuses it.
Result<std::vector<ProcessorFile>> LiveUpload::list_session() {
    for (int attempt = 0;; ++attempt) {
        const auto url = session_url(passes_.processor(), *passes_.session());
        auto answer = ask_for_listing(*http_, url, passes_.pass());
        if (!answer) return fail(answer.error());
        if (answer->status == 401) {
            if (attempt > 0) return fail_text(pass_refused_text(url, *answer));
            if (auto renewed = session_call(&ServerPasses::renew); !renewed) return fail(renewed.error());
            continue;
        }
        if (answer->status == 404) return std::vector<ProcessorFile>{};
        if (answer->status != 200) return fail_text(fmt::format("asking {}: {}", url, status_text(*answer)));
        if (!answer->files) {
            return fail_text(fmt::format("asking {}: 200 an answer this agent can't read (no list of files)", url));
        }
        return std::move(*answer->files);
    }
}

LogUpload LiveUpload::decide(const QueuedLog& log, const std::string& looked_for,
                             const std::optional<ProcessorFile>& match, UploadNotes& notes) {
    const auto& event = log.event;
    const auto path = path_text(event.path);
    const auto file_name = file_name_of(event.path);
    LogUpload upload{log.number, event.key, event.path, file_name};
    const auto say = [&](std::string text) { notes.push_back({UploadNote::Kind::Plain, std::move(text)}); };

    if (event.restarted) {
        // What any session holds of this file is another log now.
        if (event.key) names_.forget_stored(key_text(*event.key));
        // A renamed log starts over under the name it went up as, not its new file name.
        upload.name = fresh_restarted_name(base_name(looked_for), names_in_use_);
        names_in_use_.insert(upload.name);
        say(fmt::format("{} restarted: uploading it again as {}", path, upload.name));
        return upload;
    }
    if (match && copy_of_another_log(*match, event.key)) {
        // Another log went up under that name in this session (the game
        // reuses WoWCombatLog.txt): this one goes up whole beside it.
        upload.name = fresh_restarted_name(base_name(looked_for), names_in_use_);
        names_in_use_.insert(upload.name);
        say(fmt::format("{} is another log than the one that went up as {}: uploading it as {}", path, match->name,
                        upload.name));
        return upload;
    }
    if (match && holds_more_than_the_log(*match, event.path)) {
        // What the processor lists can't be this log's: it goes up whole beside it.
        upload.name = fresh_restarted_name(base_name(looked_for), names_in_use_);
        names_in_use_.insert(upload.name);
        if (event.key) names_.forget_stored(key_text(*event.key));
        say(fmt::format("the processor holds more of {} than the log has: uploading it again as {}", match->name,
                        upload.name));
        return upload;
    }
    if (match) {
        upload.name = match->name;
        upload.acknowledged = match->bytes;
        upload.sent_high = match->bytes;
        if (match->finished) {
            say(fmt::format("{} is already uploaded, and finished: waiting for a new log", path));
            upload.skip = true;
            return upload;
        }
        // The name looked for may itself be an ".f" name it went up under before.
        if (const auto followed = read_followed(match->name)) {
            upload.from = followed->from;
            upload.prefix = followed->prefix;
            upload.sent_to = upload.processor_stands();
            say(fmt::format("uploading {} (followed from byte {}), resuming at byte {}", path, upload.from,
                            upload.sent_to));
            return upload;
        }
        upload.sent_to = match->bytes;
        upload.check_start = match->bytes > 0;
        say(fmt::format("uploading {}, resuming at byte {}", path, match->bytes));
        return upload;
    }
    if (event.start > 0) {
        upload.sent_to = event.start;
        if (!event.first_line) {
            say(fmt::format("{} has no COMBAT_LOG_VERSION line to follow it from: waiting for a new log", path));
            upload.skip = true;
            return upload;
        }
        upload.first_line = event.first_line;
        upload.from = event.start;
        upload.prefix = event.first_line->size();
        upload.name = followed_name(file_name, upload.from, upload.prefix);
        names_in_use_.insert(upload.name);
        say(fmt::format("uploading {} from byte {}, where it was when uploading started (as {})", path, event.start,
                        upload.name));
        return upload;
    }
    // The file name may hold another log's bytes in this session (the game
    // reuses WoWCombatLog.txt); that copy is never added to.
    if (names_in_use_.contains(upload.name)) upload.name = fresh_restarted_name(file_name, names_in_use_);
    names_in_use_.insert(upload.name);
    say(fmt::format("uploading {}", path));
    return upload;
}

// uploads.json gives the name found at the processor to another log in this session.
bool LiveUpload::copy_of_another_log(const ProcessorFile& match, const std::optional<std::uint64_t>& key) const {
    if (!key) return false;
    const Named* holder = names_.holder(*names_session_, match.name);
    return holder != nullptr && holder->file != key_text(*key);
}

// The follower reads on towards where sending resumes: bytes the processor
// lacks that aren't queued are read again, and bytes it holds already are
// read all the same, for the activity tracker, and dropped from the queue.
void LiveUpload::line_up(UploadNotes& notes) {
    auto& upload = *upload_;
    const auto position = follower_.position();
    if (const auto queued = first_queued_data()) {
        if (upload.processor_stands() < *queued) {
            rewind(upload.sent_to, notes);
            return;
        }
        upload.sent_to = std::max(upload.sent_to, *queued);
        return;
    }
    if (follower_reads(upload) && position && *position > upload.sent_to) follower_.seek(upload.sent_to);
}

}  // namespace corvane
