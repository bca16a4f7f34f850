/*
 * Keeps one platform::FileWatch on the folder its part wants, through keep, which the part calls
 * from its step. keep drops the watch when watching is off or no folder is wanted, and starts
 * afresh on a new folder. It drops a watch that no longer sees every change, and otherwise starts
 * one once any retry time has passed. The watch's callback only sets the shared flag and wakes the
 * service; keep swaps the flag back to false and returns what it held.
 */
#include "agent/service/folder_watch.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/service/part_context.h"
#include "platform/file_facts.h"

namespace corvane {

namespace {

bool missing(const std::filesystem::path& folder) {
    const auto facts = platform::file_facts(folder);
    // A path counts as missing when it is there but isn't a folder, or when reading its facts
    // fails with a gone error. Other errors count as present, so a watch is tried and its failure
    // noted.
    return facts ? !facts->is_folder : facts.error().gone();
}

}  // namespace

bool FolderWatch::keep(Instant now, const std::optional<std::filesystem::path>& wanted) {
    const ServiceConfig& config = context_.config();
    if (!config.watch_logs_folder || !wanted) {
        watch_.reset();
        watched_folder_.reset();
        return false;
    }
    const auto& folder = *wanted;
    // Only used in the notes, to say how often the part looks instead.
    const auto looks_ms = std::chrono::duration_cast<std::chrono::milliseconds>(unwatched_looks_).count();
    if (watched_folder_ != folder) {
        watch_.reset();
        retry_at_.reset();
        problem_.reset();
        watched_folder_ = folder;
    }
    // An incomplete watch is dropped and tried again only after watch_retry; meanwhile the part
    // relies on its looks.
    if (watch_ && !watch_->complete()) {
        watch_.reset();
        retry_at_ = now + config.watch_retry;
        context_.note(fmt::format("{} can't be watched for every change any more: looking at it every {} ms",
                                  path_text(folder), looks_ms));
    }
    if (!watch_ && missing(folder)) {
        // Nothing to watch yet, and nothing that failed: the first look that
        // finds it there starts the watch.
        retry_at_.reset();
    } else if (!watch_ && (!retry_at_ || *retry_at_ <= now)) {
        // The callback holds its own share of the flag, so the flag lives as long as the watch's
        // thread can set it.
        auto started = platform::FileWatch::start(folder, [changed = changed_, wake = config.wake] {
            changed->store(true);
            if (wake) wake();
        });
        if (started) {
            watch_ = std::move(started.value());
            retry_at_.reset();
            problem_.reset();
            // What changed before the watch began goes untold: the part looks once now.
            changed_->store(true);
        } else {
            retry_at_ = now + config.watch_retry;
            // Repeated failures with the same text are noted once.
            if (started.error().text != problem_) {
                context_.note(fmt::format("watching {} for changes: {}; looking at it every {} ms instead",
                                          path_text(folder), started.error().text, looks_ms));
                problem_ = started.error().text;
            }
        }
    }
    return changed_->exchange(false);
}

std::optional<Instant> FolderWatch::due() const {
    // While a watch runs nothing is due. Otherwise this is the retry time, which is none for a
    // missing folder.
    if (watch_) return std::nullopt;
    return retry_at_;
}

}  // namespace corvane
