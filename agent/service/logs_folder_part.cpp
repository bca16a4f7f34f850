/*
 * Keeps the logs folder and its description current. run_discovery takes the saved folder or
 * searches for the game, and schedules a retry only while nothing is found. step lets the watch
 * report changes and re-describes the folder at each recheck. A new path is passed on through the
 * context, and due() is the earliest of the recheck, the retry and the watch's deadline.
 */
#include "agent/service/logs_folder_part.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/game/logs_folder.h"

namespace corvane {

void LogsFolderPart::start() { next_recheck_ = context_.clock().now(); }

std::optional<Instant> LogsFolderPart::due() const {
    std::optional<Instant> earliest = next_recheck_;
    keep_earliest(earliest, discovery_retry_at_);
    keep_earliest(earliest, watch_.due());
    return earliest;
}

void LogsFolderPart::step(Instant now) {
    if (discovery_retry_at_ && *discovery_retry_at_ <= now) run_discovery();
    // The watch follows the current path, or is dropped while none is known; a reported change
    // tells the other parts and makes the recheck below run in this same step.
    if (watch_.keep(now, folder_ ? std::optional(folder_->logs_folder) : std::nullopt)) {
        context_.logs_folder_touched(now);
        next_recheck_ = now;
    }
    if (next_recheck_ && *next_recheck_ <= now) recheck(now);
}

void LogsFolderPart::run_discovery() {
    auto found = discover_logs_folder(context_.settings().logs_folder, context_.config().find_game_folder);
    discovery_retry_at_.reset();
    if (!found) discovery_retry_at_ = context_.clock().now() + context_.config().discovery_retry;

    // Before the first discovery nothing was known, so its outcome is always told.
    if (!discovered_ || found != folder_) {
        if (found) {
            context_.note(fmt::format("logs folder: {} ({})", path_text(found->logs_folder), how_found(*found)));
        } else {
            context_.note("World of Warcraft not found");
        }
    }
    discovered_ = true;

    const auto folder_of = [](const std::optional<LogsFolderDescription>& d) {
        return d ? std::optional(d->logs_folder) : std::nullopt;
    };
    // Only the path counts here: a new description of the same path is stored and noted, but tells
    // no other part.
    const bool folder_changed = folder_of(found) != folder_of(folder_);
    folder_ = std::move(found);
    if (folder_changed) context_.logs_folder_changed();
}

Duration LogsFolderPart::follower_interval() const {
    return watch_.complete() ? context_.config().watched_poll_interval : context_.config().poll_interval;
}

void LogsFolderPart::recheck(Instant now) {
    if (folder_) folder_ = describe_logs_folder(folder_->logs_folder, folder_->found_by);
    next_recheck_ = now + follower_interval();
}

}  // namespace corvane
