// The logs folder's watch: a change in the folder (a line written, a new log,
// a rename or a move) steps the live upload, or the activity follower, and
// the look at the folder's description at once instead of at their next
// look. The looks go on as a safety net, seldom while the watch sees every
// change and every 0.5 s while it can't (a network or FUSE file system, the
// system's watches run out, no watch wanted); a failed or broken watch is
// tried again a minute later.
#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/service/service_impl.h"

namespace corvane {

void Service::Impl::keep_logs_watch(Instant now) {
    if (!config.watch_logs_folder || !logs_folder) {
        logs_watch.reset();
        watched_folder.reset();
        return;
    }
    const auto& folder = logs_folder->logs_folder;
    const auto looks_ms = std::chrono::duration_cast<std::chrono::milliseconds>(config.poll_interval).count();
    if (watched_folder != folder) {
        logs_watch.reset();
        watch_retry_at.reset();
        watch_problem.reset();
        watched_folder = folder;
    }
    if (logs_watch && !logs_watch->complete()) {
        logs_watch.reset();
        watch_retry_at = now + config.watch_retry;
        note(fmt::format("{} can't be watched for every change any more: looking at it every {} ms", path_text(folder),
                         looks_ms));
    }
    if (!logs_watch && (!watch_retry_at || *watch_retry_at <= now)) {
        auto started = platform::FileWatch::start(folder, [changed = files_changed, wake = config.wake] {
            changed->store(true);
            if (wake) wake();
        });
        if (started) {
            logs_watch = std::move(started.value());
            watch_retry_at.reset();
            watch_problem.reset();
        } else {
            watch_retry_at = now + config.watch_retry;
            if (started.error().text != watch_problem) {
                note(fmt::format("watching {} for changes: {}; looking at it every {} ms instead", path_text(folder),
                                 started.error().text, looks_ms));
                watch_problem = started.error().text;
            }
        }
    }
    if (files_changed->exchange(false)) {
        // A back-off after a failed request is waited out all the same.
        if (live_upload && live_idle) live_drain_at = now;
        next_activity_tick.reset();
        next_recheck = now;
    }
}

Duration Service::Impl::follower_interval() const {
    return logs_watch && logs_watch->complete() ? config.watched_poll_interval : config.poll_interval;
}

}  // namespace corvane
