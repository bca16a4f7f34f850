// The activity facts while no live upload runs: a follower of the service's
// own, started at the end of the current log and reading at most 1 MiB a
// poll, feeds the activity record so that the facts stay current when the
// player is signed out or has paused uploading. The record itself lives for
// the whole run; a live upload feeds the same one.
#include <fmt/format.h>

#include <algorithm>

#include "agent/logs/log_listing.h"
#include "agent/service/service_impl.h"

namespace corvane {

void Service::Impl::step_live_upload(Instant now) {
    if (live_upload_runs()) {
        activity_follower.reset();
        next_activity_tick.reset();
        step_running_live_upload(now);
        return;
    }
    tick_activity_follower(now);
}

void Service::Impl::tick_activity_follower(Instant now) {
    if (!logs_folder) {
        activity_follower.reset();
        next_activity_tick.reset();
        return;
    }
    // A new logs folder means a new follower.
    if (!activity_follower || activity_follower->logs_folder() != logs_folder->logs_folder) {
        activity_follower.emplace(logs_folder->logs_folder, true, LogFollower::activity_read_limit);
        next_activity_tick.reset();
        activity_problem.reset();
    }
    if (next_activity_tick && *next_activity_tick > now) return;

    auto polled = activity->with_lock([&](ActivityState& state) {
        return activity_follower->poll(now, [&](FollowEvent&& event) { feed_activity(state, event, now); });
    });
    if (polled) {
        activity_problem.reset();
    } else if (!polled.error().folder_missing) {
        auto worded = polled.error().worded();
        if (worded != activity_problem) note(fmt::format("{}; retrying", worded));
        activity_problem = std::move(worded);
    }
    // A backlog is read in steps, at once one after the other.
    const bool more = activity_follower->more_pending() || activity_follower->has_next();
    next_activity_tick = more ? now : now + follower_interval();
}

// When the newest combat log was written lately, the player may be in a key
// or a fight that began before the service started: activity is assumed
// until the log has been quiet for the whole window.
void Service::Impl::seed_activity() {
    if (!logs_folder) return;
    const auto stamp = newest_stamp(logs_folder->logs_folder);
    if (!stamp) return;
    const WallTime wall = clock.wall();
    if (wall - *stamp >= ActivityState::window) return;
    // A stamp ahead of the clock counts as now.
    const auto age = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(wall - *stamp));
    const Instant until = clock.now() + ActivityState::window - age;
    activity->with_lock([&](ActivityState& state) { state.assume_active_until(until); });
}

std::optional<ActivityReport> Service::Impl::activity_report() const {
    if (!activity_follower && !live_upload_runs()) return std::nullopt;
    const ActivityFacts facts = activity->report(clock.now());
    return ActivityReport{facts.in_key, facts.in_boss, facts.activity_assumed, live_upload_sent_everything()};
}

}  // namespace corvane
