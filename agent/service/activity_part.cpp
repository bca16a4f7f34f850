#include "agent/service/activity_part.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/logs/log_listing.h"

namespace corvane {

void ActivityPart::step(Instant now) {
    // The live upload feeds the record while it runs.
    if (context_.live_upload_runs()) {
        follower_.reset();
        next_tick_.reset();
        return;
    }
    tick(now);
}

void ActivityPart::tick(Instant now) {
    const auto& logs_folder = context_.logs_folder();
    if (!logs_folder) {
        follower_.reset();
        next_tick_.reset();
        return;
    }
    // A new logs folder means a new follower.
    if (!follower_ || follower_->logs_folder() != logs_folder->logs_folder) {
        follower_.emplace(logs_folder->logs_folder, true, LogFollower::activity_read_limit);
        next_tick_.reset();
        problem_.reset();
    }
    if (next_tick_ && *next_tick_ > now) return;

    auto polled = record_->with_lock([&](ActivityState& state) {
        return follower_->poll(now, [&](FollowEvent&& event) { feed_activity(state, event, now); });
    });
    if (polled) {
        problem_.reset();
    } else if (!polled.error().folder_missing) {
        auto worded = polled.error().worded();
        if (worded != problem_) context_.note(fmt::format("{}; retrying", worded));
        problem_ = std::move(worded);
    }
    // A backlog is read in steps, at once one after the other.
    const bool more = follower_->more_pending() || follower_->has_next();
    next_tick_ = more ? now : now + context_.follower_interval();
}

// When the newest combat log was written lately, the player may be in a key
// or a fight that began before the service started: activity is assumed
// until the log has been quiet for the whole window.
void ActivityPart::seed() {
    const auto& logs_folder = context_.logs_folder();
    if (!logs_folder) return;
    const auto stamp = newest_stamp(logs_folder->logs_folder);
    if (!stamp) return;
    const Clock& clock = context_.clock();
    const WallTime wall = clock.wall();
    if (wall - *stamp >= ActivityState::window) return;
    // A stamp ahead of the clock counts as now.
    const auto age = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(wall - *stamp));
    const Instant until = clock.now() + ActivityState::window - age;
    record_->with_lock([&](ActivityState& state) { state.assume_active_until(until); });
}

std::optional<std::filesystem::path> ActivityPart::followed_log() const {
    if (!follower_) return std::nullopt;
    return follower_->current_path();
}

std::optional<ActivityReport> ActivityPart::report(bool sent_everything) const {
    if (!follower_ && !context_.live_upload_runs()) return std::nullopt;
    const ActivityFacts facts = record_->report(context_.clock().now());
    return ActivityReport{facts.in_key, facts.in_boss, facts.activity_assumed, sent_everything};
}

}  // namespace corvane
