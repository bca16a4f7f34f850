#include "agent/base/clock.h"

namespace corvane {

std::shared_ptr<const Clock> system_clock() {
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

// The monotonic side starts well away from zero so that "deadline minus
// a duration" never goes below the epoch in tests.
ManualClock::ManualClock(WallTime wall_start) : mono_(Instant{} + std::chrono::hours(1000)), wall_(wall_start) {}

Instant ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return mono_;
}

WallTime ManualClock::wall() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void ManualClock::advance(Duration by) {
    std::lock_guard lock(mutex_);
    mono_ += by;
    wall_ += std::chrono::duration_cast<WallTime::duration>(by);
}

void ManualClock::set_wall(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

}  // namespace corvane
