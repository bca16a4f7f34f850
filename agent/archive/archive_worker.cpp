/*
 * Drives archive passes from the service's thread. step starts a pass on a named thread once
 * next_pass_ has come, then asks to be stepped every 250 ms until the pass marks the shared record
 * ended. collect then joins the thread and takes the outcome. The outcome's waiting logs go into
 * the next pass's input, its failures update per-path counts for problem, and its notes are
 * returned with repeated notices held back.
 */
#include "agent/archive/archive_worker.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "agent/archive/archive_pass.h"
#include "agent/base/text.h"
#include "platform/named_thread.h"

namespace corvane {

namespace {

// How often the service looks whether a running pass has ended.
constexpr Duration pass_poll = std::chrono::milliseconds(250);

}  // namespace

// The worker and the pass thread both hold this through shared_ptr, so it lives until the later of
// them lets go.
struct ArchiveWorker::Shared {
    std::atomic<bool> quitting{false};
    mutable std::mutex mutex;
    bool ended = false;
    std::optional<PassOutcome> outcome;
    std::optional<ArchiveFileProgress> progress;
};

ArchiveWorker::ArchiveWorker(Settings settings, std::shared_ptr<const Clock> clock)
    : settings_(settings), clock_(std::move(clock)), shared_(std::make_shared<Shared>()), next_pass_(clock_->now()) {}

ArchiveWorker::~ArchiveWorker() {
    // Quitting is set before the join so a running pass winds down; the notes of that pass are
    // dropped.
    shared_->quitting = true;
    if (pass_.joinable()) pass_.join();
}

std::optional<Instant> ArchiveWorker::due() const {
    if (pass_.joinable()) return poll_at_;
    // After stop, with no pass running, nothing is ever due again.
    if (shared_->quitting) return std::nullopt;
    return next_pass_;
}

std::vector<std::string> ArchiveWorker::step(Instant now, const ArchivePlace& place) {
    if (pass_.joinable()) {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->ended) {
                poll_at_ = now + pass_poll;
                return {};
            }
        }
        return collect(now);
    }
    if (now < next_pass_ || shared_->quitting) return {};

    {
        std::lock_guard lock(shared_->mutex);
        // Cleared before the thread starts, so the previous pass's ended flag or outcome can't be
        // taken for this one's.
        shared_->ended = false;
        shared_->outcome.reset();
        shared_->progress.reset();
    }
    PassInput input{place.logs_folder, place.followed, place.uploads_file, settings_.minimum_age,
                    settings_.playing_window, waiting_, *clock_, shared_->quitting};
    auto started = platform::start_named_thread(
        "corvane-archive", [shared = shared_, clock = clock_, input = std::move(input)]() mutable {
            // Copying and ReadingBack publish byte progress, Claimed clears it, and any other step
            // leaves it as it is.
            input.observe = [&shared](ArchiveStep step, const ArchiveCandidate& log, std::uint64_t bytes) {
                std::lock_guard lock(shared->mutex);
                if (step == ArchiveStep::Copying || step == ArchiveStep::ReadingBack) {
                    shared->progress = ArchiveFileProgress{log.path, bytes, log.size, step == ArchiveStep::ReadingBack};
                } else if (step == ArchiveStep::Claimed) {
                    shared->progress.reset();
                }
            };
            std::optional<PassOutcome> outcome;
            try {
                outcome = run_archive_pass(input);
            } catch (...) {
                // Told as a pass that stopped unexpectedly; nothing of it is trusted.
            }
            std::lock_guard lock(shared->mutex);
            shared->outcome = std::move(outcome);
            shared->progress.reset();
            // ended is set last, under the lock that guards outcome, so step never sees ended
            // before the outcome is in place.
            shared->ended = true;
        });
    if (!started) {
        // A thread that won't start is tried again a full period later.
        next_pass_ = now + settings_.period;
        return {fmt::format("can't start archiving: {}", started.error().text)};
    }
    pass_ = std::move(*started);
    poll_at_ = now + pass_poll;
    return {};
}

std::vector<std::string> ArchiveWorker::collect(Instant now) {
    pass_.join();
    poll_at_.reset();
    // The period counts from when the pass is collected, not from when it started.
    next_pass_ = now + settings_.period;
    std::optional<PassOutcome> outcome;
    {
        std::lock_guard lock(shared_->mutex);
        outcome = std::move(shared_->outcome);
    }
    if (!outcome) return {"archiving stopped unexpectedly"};
    waiting_ = outcome->waiting;
    count_failures(*outcome);
    return notes_of(*outcome);
}

std::vector<std::string> ArchiveWorker::stop() {
    shared_->quitting = true;
    if (!pass_.joinable()) return {};
    return collect(clock_->now());
}

std::vector<std::string> ArchiveWorker::notes_of(const PassOutcome& outcome) {
    std::vector<std::string> notes;
    std::set<std::string> notices;
    for (PassNote& note : pass_notes(outcome)) {
        if (note.notice_key) {
            // last_notices_ becomes exactly this pass's keys, said or not, so a notice is said
            // again only after a pass that lacked it.
            const bool said_before = last_notices_.contains(*note.notice_key);
            notices.insert(*note.notice_key);
            if (said_before) continue;
        }
        notes.push_back(std::move(note.text));
    }
    last_notices_ = std::move(notices);
    return notes;
}

// A path's count goes on while it fails in pass after pass; a pass that
// looked at the folder and didn't fail on a path forgets it.
void ArchiveWorker::count_failures(const PassOutcome& outcome) {
    // A pass that looked starts from an empty map, so paths it didn't fail on are forgotten. A
    // pass that didn't look (playing, busy, early error) keeps every count. A log failing in three
    // passes running reaches 3 and shows in problem, and a looked pass without that failure drops
    // it.
    std::map<std::filesystem::path, Failure> next = outcome.looked ? decltype(failures_){} : failures_;
    const auto failed = [&](const std::filesystem::path& path, const std::string& error) {
        const auto before = failures_.find(path);
        next[path] = Failure{before == failures_.end() ? 1 : before->second.passes + 1, error};
    };
    if (outcome.error && outcome.error_path) failed(*outcome.error_path, *outcome.error);
    for (const LogOutcome& log : outcome.logs) {
        if (auto error = outcome_failure(log)) failed(outcome_log(log), *error);
    }
    failures_ = std::move(next);
}

std::optional<std::string> ArchiveWorker::problem() const {
    for (const auto& [path, failure] : failures_) {
        // Counts of 1 and 2 are passed over. The map is ordered by path, so when several are over,
        // the smallest path is named.
        if (failure.passes <= 2) continue;
        // A path with no file name, such as one ending in a separator, is shown whole.
        const auto name = path.has_filename() ? path.filename() : path;
        return fmt::format("couldn't archive {}: {}", path_text(name), failure.error);
    }
    return std::nullopt;
}

ArchiveStatus ArchiveWorker::status() const {
    ArchiveStatus status;
    status.pass_running = pass_.joinable();
    std::lock_guard lock(shared_->mutex);
    status.file = shared_->progress;
    return status;
}

}  // namespace corvane
