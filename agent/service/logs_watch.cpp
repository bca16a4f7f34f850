/*
 * Keeps at most one platform file watch, on the wanted folder. It is dropped when watching is off
 * or no folder is known, and replaced when the folder changes. A failed or incomplete watch is
 * tried again after config.watch_retry. The watch's callback runs on its own thread and only sets
 * the shared flag and wakes the service; keep takes and clears that flag on the service thread.
 */
#include "agent/service/logs_watch.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/service/part_context.h"

namespace corvane {

bool LogsWatch::keep(Instant now, const std::optional<std::filesystem::path>& wanted) {
    const ServiceConfig& config = context_.config();
    if (!config.watch_logs_folder || !wanted) {
        watch_.reset();
        watched_folder_.reset();
        return false;
    }
    const auto& folder = *wanted;
    const auto looks_ms = std::chrono::duration_cast<std::chrono::milliseconds>(config.poll_interval).count();
    // A new folder forgets the old watch, its retry time and its last noted problem, so watching
    // it is tried at once.
    if (watched_folder_ != folder) {
        watch_.reset();
        retry_at_.reset();
        problem_.reset();
        watched_folder_ = folder;
    }
    if (watch_ && !watch_->complete()) {
        watch_.reset();
        retry_at_ = now + config.watch_retry;
        context_.note(fmt::format("{} can't be watched for every change any more: looking at it every {} ms",
                                  path_text(folder), looks_ms));
    }
    if (!watch_ && (!retry_at_ || *retry_at_ <= now)) {
        // The lambda holds its own copy of the shared_ptr, so the flag stays alive for as long as
        // the watch can still call it.
        auto started = platform::FileWatch::start(folder, [changed = changed_, wake = config.wake] {
            changed->store(true);
            if (wake) wake();
        });
        if (started) {
            watch_ = std::move(started.value());
            retry_at_.reset();
            problem_.reset();
        } else {
            retry_at_ = now + config.watch_retry;
            // The same failure on each retry is noted only once; a success or a new folder clears
            // problem_.
            if (started.error().text != problem_) {
                context_.note(fmt::format("watching {} for changes: {}; looking at it every {} ms instead",
                                          path_text(folder), started.error().text, looks_ms));
                problem_ = started.error().text;
            }
        }
    }
    // The flag is read and cleared in one atomic step, so a change arriving between the two is not
    // lost.
    return changed_->exchange(false);
}

std::optional<Instant> LogsWatch::due() const {
    // A running watch needs no step of its own; only a pending retry has a deadline.
    if (watch_) return std::nullopt;
    return retry_at_;
}

Duration LogsWatch::follower_interval() const {
    return watch_ && watch_->complete() ? context_.config().watched_poll_interval : context_.config().poll_interval;
}

}  // namespace corvane
