#include "agent/logs/log_follower.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <system_error>
#include <tuple>

#include "agent/base/text.h"
#include "agent/logs/log_end.h"
#include "agent/logs/log_key.h"
#include "agent/logs/log_names.h"

namespace corvane {

std::string FollowError::worded() const {
    if (kind == Kind::Folder) return fmt::format("reading the logs folder {}: {}", path_text(path), text);
    return fmt::format("reading {}: {}", path_text(path), text);
}

LogFollower::LogFollower(std::filesystem::path logs_folder, bool start_at_end, std::uint64_t read_limit)
    : logs_folder_(std::move(logs_folder)), start_at_end_(start_at_end), read_limit_(read_limit) {}

std::optional<std::filesystem::path> LogFollower::current_path() const {
    if (!current_) return std::nullopt;
    return current_->path;
}

std::optional<std::uint64_t> LogFollower::position() const {
    if (!current_) return std::nullopt;
    return current_->position;
}

void LogFollower::seek(std::uint64_t position) {
    if (!current_) return;
    current_->position = position;
    current_->more_pending = true;
    current_->tail.reset();
}

FollowError LogFollower::log_error(const std::filesystem::path& path, std::string text) const {
    return {FollowError::Kind::Log, path, std::move(text)};
}

bool LogFollower::same_file(const ListedLog& listed, const FollowedLog& log) const {
    return log.identity && listed.identity == *log.identity && listed.created == log.created;
}

void LogFollower::mark_handled(const ListedLog& log) {
    handled_.insert(log.path.native());
    if (stable_ids_.value_or(false)) {
        handled_ids_.insert({log.identity, log.created});
        identity_taken_.insert(log.path.native());
    }
}

std::optional<std::uint64_t> LogFollower::key_of(const ListedLog& log) const {
    if (!stable_ids_.value_or(false) || !log.created) return std::nullopt;
    return log_key(log.identity, *log.created);
}

std::optional<std::uint64_t> LogFollower::key_of(const FollowedLog& log) const {
    if (!log.identity || !log.created) return std::nullopt;
    return log_key(*log.identity, *log.created);
}

follow_event::NewLog LogFollower::new_log_event(const FollowedLog& log, bool restarted) const {
    return {key_of(log), log.path, log.position, log.first_line, restarted};
}

// The followed log's last write, from the same listing as the logs it is
// weighed against, and the time in its name.
void LogFollower::note_followed(const std::vector<ListedLog>& listed) {
    if (!current_) return;
    for (const auto& log : listed) {
        if (log.path.native() != current_->path.native()) continue;
        followed_written_ = followed_written_ ? std::max(*followed_written_, log.written) : log.written;
    }
    if (const auto named = time_from_name(path_text(current_->path.filename()))) followed_named_ = named->seconds;
}

// A log that turns up while another is followed is the game's new one only
// when it was written after the followed log: the game stops writing a log
// when it begins the next. A copy keeps its last write (or, made fresh, its
// name says when it was played); a log moved or unpacked in keeps both.
bool LogFollower::older_than_followed(const ListedLog& log) const {
    if (followed_written_ && log.written < *followed_written_) return true;
    return followed_named_ && named_well_before(path_text(log.path.filename()), *followed_named_);
}

Result<std::optional<LogFollower::FollowedLog>, FollowError> LogFollower::open_log(const ListedLog& listed, bool at_end,
                                                                                   Instant now) const {
    auto file = platform::ReadFile::open(listed.path);
    if (!file) {
        if (file.error().gone()) return std::optional<FollowedLog>{};
        return fail(log_error(listed.path, file.error().text));
    }
    auto facts = file->facts();
    if (!facts) return fail(log_error(listed.path, facts.error().text));
    FollowedLog log;
    log.path = listed.path;
    if (stable_ids_.value_or(false)) log.identity = facts->identity;
    log.created = facts->created;
    log.last_data = now;
    if (at_end) {
        auto end = find_log_end(*file);
        if (!end) return fail(log_error(listed.path, end.error().text));
        log.position = end->position;
        log.first_line = std::move(end->first_line);
    }
    log.handle = std::move(file.value());
    return std::optional<FollowedLog>(std::move(log));
}

Result<void, FollowError> LogFollower::poll(Instant now, const Sink& sink) {
    auto listed = list_combat_logs(logs_folder_);
    if (!listed) {
        std::error_code ignored;
        const bool missing = !std::filesystem::exists(logs_folder_, ignored);
        (void)poll_current(nullptr, now, sink);
        first_poll_done_ = true;
        return fail(FollowError{FollowError::Kind::Folder, logs_folder_, listed.error().text, missing});
    }
    if (!stable_ids_) stable_ids_ = platform::stable_file_identities(logs_folder_);

    look_for_lost(*listed, now, sink);
    recognise_known(*listed, sink);
    note_followed(*listed);
    watch_left(*listed, now, sink);
    // A log that can't be opened mustn't stop the current one from being read.
    Result<void, FollowError> outcome;
    if (!next_) outcome = choose_new(*listed, now, sink);
    if (outcome) listed_once_ = true;
    bool current_read = false;
    if (auto moved_on = move_on(*listed, now, sink, current_read); !moved_on && outcome) outcome = moved_on;
    if (!current_read) {
        if (auto polled = poll_current(&*listed, now, sink); !polled && outcome) outcome = polled;
    }
    first_poll_done_ = true;
    return outcome;
}

// A log reported as moved out is recognised by its identity and creation
// time when it comes back; a new file at its path ends the wait for it.
void LogFollower::look_for_lost(const std::vector<ListedLog>& listed, Instant now, const Sink& sink) {
    if (current_ || next_ || !lost_) return;
    for (const auto& log : listed) {
        if (!same_file(log, *lost_)) continue;
        current_ = std::move(*lost_);
        lost_.reset();
        current_->path = log.path;
        current_->handle.reset();
        current_->last_data = now;
        current_->first_failure.reset();
        current_->moved = false;
        current_->more_pending = false;
        mark_handled(log);
        sink(follow_event::Back{log.path, current_->position});
        return;
    }
    for (const auto& log : listed) {
        if (log.path.native() != lost_->path.native()) continue;
        handled_.erase(log.path.native());
        identity_taken_.erase(log.path.native());
        lost_.reset();
        return;
    }
}

void LogFollower::recognise_known(const std::vector<ListedLog>& listed, const Sink& sink) {
    const bool stable = stable_ids_.value_or(false);
    for (const auto& log : listed) {
        const auto& native = log.path.native();
        if (handled_.contains(native)) {
            if (stable && identity_taken_.insert(native).second) handled_ids_.insert({log.identity, log.created});
            continue;
        }
        bool followed = false;
        for (auto* followed_log : {&current_, &next_}) {
            if (!*followed_log || !same_file(log, **followed_log)) continue;
            followed = true;
            mark_handled(log);
            auto& record = **followed_log;
            if (record.path != log.path) {
                // The old name is free for a new log of the game's (it reuses
                // "WoWCombatLog.txt"); this file stays known by its identity.
                handled_.erase(record.path.native());
                identity_taken_.erase(record.path.native());
                auto old_path = std::exchange(record.path, log.path);
                record.first_failure.reset();
                record.moved = false;
                sink(follow_event::Renamed{std::move(old_path), log.path});
            }
        }
        if (!followed && stable && handled_ids_.contains({log.identity, log.created})) mark_handled(log);
    }
}

// The first listing takes the most lately written log and leaves the ones
// already there to the older-logs upload. Later logs newer than the followed
// one are the game's, written while the agent runs: each goes up, oldest
// first, so that a log the game started and finished while the upload was
// behind isn't passed over. Older ones put in the folder are set aside.
Result<void, FollowError> LogFollower::choose_new(const std::vector<ListedLog>& listed, Instant now, const Sink& sink) {
    const auto made = [](const ListedLog& log) {
        return std::make_tuple(log.created.value_or(log.stamp), log.stamp, std::cref(log.path));
    };
    const ListedLog* chosen = nullptr;
    for (const auto& log : listed) {
        if (handled_.contains(log.path.native())) continue;
        if (listed_once_ && older_than_followed(log)) {
            mark_handled(log);
            sink(follow_event::Older{key_of(log), log.path, false});
            continue;
        }
        if (chosen == nullptr) {
            chosen = &log;
        } else if (!listed_once_) {
            if (std::tie(log.written, log.stamp, log.path) > std::tie(chosen->written, chosen->stamp, chosen->path)) {
                chosen = &log;
            }
        } else if (made(log) < made(*chosen)) {
            chosen = &log;
        }
    }
    if (chosen == nullptr) return {};
    auto opened = open_log(*chosen, !first_poll_done_ && start_at_end_, now);
    if (!opened) return fail(opened.error());
    // It vanished before it could be opened: passed over.
    if (!opened->has_value()) return {};
    if (listed_once_) {
        mark_handled(*chosen);
    } else {
        for (const auto& log : listed) mark_handled(log);
    }
    next_ = std::move(**opened);
    return {};
}

// The current log is read to its end before the next one takes over. One
// that went missing gets its grace and is looked for nearby all the same, and
// read to its end where it turns up; only a log gone for good gives way.
// The old log is watched: should the game add to it, the switch was wrong.
Result<void, FollowError> LogFollower::move_on(const std::vector<ListedLog>& listed, Instant now, const Sink& sink,
                                               bool& current_read) {
    if (!next_) return {};
    Result<void, FollowError> outcome;
    if (current_) {
        current_read = true;
        outcome = poll_current(&listed, now, sink);
        if (current_ && (current_->more_pending || current_->first_failure || !outcome)) return outcome;
    }
    if (current_) {
        current_->handle.reset();
        left_.push_back(std::move(*current_));
        if (left_.size() > left_watched) left_.pop_front();
    }
    current_ = std::move(next_);
    next_.reset();
    sink(new_log_event(*current_, false));
    current_read = false;
    return outcome;
}

// A log given up for a newer one that grows again is the one the game
// writes: the follower goes back to it, and the logs taken up since are older
// logs. One moved, deleted or started over is watched no longer. The listing
// has just read every log's facts: nothing is asked of the system again.
void LogFollower::watch_left(const std::vector<ListedLog>& listed, Instant now, const Sink& sink) {
    for (std::size_t index = 0; index < left_.size();) {
        const auto& log = left_[index];
        const auto at_path = std::find_if(listed.begin(), listed.end(), [&](const ListedLog& entry) {
            return entry.path.native() == log.path.native();
        });
        const bool same = at_path != listed.end() && at_path->created == log.created &&
                          (!log.identity || at_path->identity == *log.identity);
        if (!same || at_path->size < log.position) {
            left_.erase(left_.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        if (at_path->size > log.position) {
            go_back(index, now, sink);
            return;
        }
        ++index;
    }
}

void LogFollower::go_back(std::size_t index, Instant now, const Sink& sink) {
    FollowedLog back = std::move(left_[index]);
    for (std::size_t later = index + 1; later < left_.size(); ++later) {
        sink(follow_event::Older{key_of(left_[later]), left_[later].path, true});
    }
    left_.erase(left_.begin() + static_cast<std::ptrdiff_t>(index), left_.end());
    if (current_) sink(follow_event::Older{key_of(*current_), current_->path, true});
    if (next_) sink(follow_event::Older{key_of(*next_), next_->path, false});
    next_.reset();
    back.more_pending = true;
    back.last_data = now;
    back.first_failure.reset();
    current_ = std::move(back);
    sink(new_log_event(*current_, false));
}

LogFollower::Whereabouts LogFollower::locate(const std::vector<ListedLog>* listed,
                                             std::optional<platform::FileFacts>& at_path, FollowError& error) const {
    const auto& path = current_->path;
    // A log found elsewhere after a move is not in the folder's listing.
    if (listed != nullptr && !current_->moved &&
        std::none_of(listed->begin(), listed->end(),
                     [&](const ListedLog& log) { return log.path.native() == path.native(); })) {
        return Whereabouts::Missing;
    }
    auto facts = platform::file_facts(path);
    if (!facts) {
        if (facts.error().gone()) return Whereabouts::Missing;
        error = log_error(path, facts.error().text);
        return Whereabouts::Failed;
    }
    if (!facts->is_file) return Whereabouts::Missing;
    at_path = *facts;
    return Whereabouts::There;
}

std::optional<std::filesystem::path> LogFollower::look_nearby(const FollowedLog& log) const {
    if (!log.identity) return std::nullopt;
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(logs_folder_, error), end; !error && entries != end;
         entries.increment(error)) {
        std::error_code not_a_folder;
        if (entries->is_directory(not_a_folder)) folders.push_back(entries->path());
    }
    std::sort(folders.begin(), folders.end());
    const auto name = log.path.filename();
    auto archive_name = std::filesystem::path("Archive-");
    archive_name += name;
    for (const auto& folder : folders) {
        for (const auto& candidate : {folder / name, folder / archive_name}) {
            auto facts = platform::file_facts(candidate);
            if (facts && facts->is_file && facts->identity == *log.identity && facts->created == log.created) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

Result<void, FollowError> LogFollower::poll_current(const std::vector<ListedLog>* listed, Instant now,
                                                    const Sink& sink) {
    if (!current_) return {};
    std::optional<platform::FileFacts> at_path;
    FollowError error;
    switch (locate(listed, at_path, error)) {
        case Whereabouts::Failed:
            return fail(error);
        case Whereabouts::There:
            current_->first_failure.reset();
            break;
        case Whereabouts::Missing: {
            // Other programs may hold the log for a moment; it gets a grace.
            // Nothing can be read meanwhile, whatever a seek asked for.
            current_->handle.reset();
            current_->more_pending = false;
            if (!current_->first_failure) current_->first_failure = now;
            if (now - *current_->first_failure < grace) return {};
            current_->first_failure.reset();
            auto found = look_nearby(*current_);
            if (!found) {
                sink(follow_event::MovedOut{current_->path, current_->position});
                lost_ = std::move(current_);
                current_.reset();
                return {};
            }
            handled_.erase(current_->path.native());
            identity_taken_.erase(current_->path.native());
            auto old_path = std::exchange(current_->path, *found);
            current_->moved = true;
            sink(follow_event::Renamed{std::move(old_path), *found});
            auto facts = platform::file_facts(*found);
            if (!facts) return {};  // looked for again at the next poll
            at_path = *facts;
            break;
        }
    }
    auto outcome = read_current(*at_path, now, sink);
    release(now);
    return outcome;
}

Result<void, FollowError> LogFollower::read_current(const platform::FileFacts& at_path, Instant now, const Sink& sink) {
    auto& log = *current_;
    // The game started the log over: it is shorter than what was read, or
    // another file has taken its name.
    const bool other_file = (log.identity && at_path.identity != *log.identity) || at_path.created != log.created;
    std::uint64_t size = at_path.size;
    if (other_file || size < log.position) {
        auto size_now = start_over(sink);
        if (!size_now) return fail(size_now.error());
        if (!*size_now) return {};
        size = **size_now;
    }

    log.more_pending = false;
    if (size <= log.position) return {};
    if (!log.handle) {
        auto opened = platform::ReadFile::open(log.path);
        if (!opened) {
            if (opened.error().gone()) return {};
            return fail(log_error(log.path, opened.error().text));
        }
        log.handle = std::move(opened.value());
    }
    // Cut short and written again past where it was read between two looks:
    // the bytes before the position changed.
    auto same = tail_still_there(log);
    if (!same) return fail(same.error());
    if (!*same) {
        auto size_now = start_over(sink);
        if (!size_now) return fail(size_now.error());
        if (!*size_now) return {};
        size = **size_now;
        if (size == 0) return {};
    }
    const std::uint64_t wanted = std::min(read_limit_, size - log.position);
    std::string bytes(static_cast<std::size_t>(wanted), '\0');
    const auto read = log.handle->read_at(log.position, bytes.data(), bytes.size());
    bytes.resize(read.count);
    if (read.count > 0) {
        const std::uint64_t offset = log.position;
        log.position += read.count;
        log.last_data = now;
        log.more_pending = read.count == read_limit_;
        std::string tail = std::move(*log.tail);
        tail.append(bytes, bytes.size() - std::min(bytes.size(), tail_size));
        log.tail = tail.substr(tail.size() - std::min(tail.size(), tail_size));
        sink(follow_event::Data{std::move(bytes), offset});
    }
    if (read.error) return fail(log_error(log.path, read.error->text));
    return {};
}

// The log is opened again at its path and read from its start: a NewLog
// with restarted set. Its size, or nothing when it is gone meanwhile.
Result<std::optional<std::uint64_t>, FollowError> LogFollower::start_over(const Sink& sink) {
    auto& log = *current_;
    auto reopened = platform::ReadFile::open(log.path);
    if (!reopened) {
        if (reopened.error().gone()) return std::optional<std::uint64_t>{};
        return fail(log_error(log.path, reopened.error().text));
    }
    auto facts = reopened->facts();
    if (!facts) return fail(log_error(log.path, facts.error().text));
    if (log.identity) log.identity = facts->identity;
    log.created = facts->created;
    log.position = 0;
    log.first_line.reset();
    log.tail = std::string();
    log.handle = std::move(reopened.value());
    sink(new_log_event(log, true));
    return std::optional<std::uint64_t>(facts->size);
}

// Whether the bytes before the position are still the ones read there; an
// unknown tail (after a seek) is learnt again and taken as it is.
Result<bool, FollowError> LogFollower::tail_still_there(FollowedLog& log) const {
    if (log.tail && log.tail->size() == std::min<std::uint64_t>(log.position, tail_size)) {
        if (log.tail->empty()) return true;
    } else {
        log.tail.reset();
    }
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(log.position, tail_size));
    std::string bytes(length, '\0');
    const auto read = log.handle->read_at(log.position - length, bytes.data(), length);
    if (read.error) return fail(log_error(log.path, read.error->text));
    bytes.resize(read.count);
    if (!log.tail) {
        log.tail = std::move(bytes);
        return true;
    }
    return bytes == *log.tail;
}

// Handles are held only while there is more to read, so that other programs
// may rename, move or delete the log between polls; a log found elsewhere
// after a move keeps its handle a while longer when data keeps coming.
void LogFollower::release(Instant now) {
    auto& log = *current_;
    if (!log.handle || log.more_pending) return;
    if (!log.moved || now - log.last_data >= linger) log.handle.reset();
}

}  // namespace corvane
