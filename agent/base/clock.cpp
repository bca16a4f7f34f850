/*
 * Provides the shared system clock, the test clock and conversions that clamp at the limits of the
 * chrono types instead of overflowing.
 */
#include "agent/base/clock.h"

namespace corvane {

std::shared_ptr<const Clock> system_clock() {
    // Built once and shared, so every caller gets the same instance.
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

namespace {

template <class Target>
Target from_seconds(std::uint64_t seconds) {
    using Rep = typename Target::rep;
    constexpr auto most = std::chrono::duration_cast<std::chrono::seconds>(Target::max()).count();
    // Any count at or past the type's largest whole number of seconds maps to max; anything below
    // converts without overflow.
    if (seconds >= static_cast<std::uint64_t>(most)) return Target::max();
    return std::chrono::duration_cast<Target>(std::chrono::seconds(static_cast<Rep>(seconds)));
}

}  // namespace

Duration whole_seconds(std::uint64_t seconds) { return from_seconds<Duration>(seconds); }

WallTime wall_time_of_unix_seconds(std::uint64_t seconds) {
    return WallTime{} + from_seconds<WallTime::duration>(seconds);
}

Duration saturating_sum(Duration a, Duration b) {
    // Checked before adding, since signed overflow in a + b is undefined: max minus 1 second plus
    // 2 seconds gives max.
    if (b > Duration::zero() && a > Duration::max() - b) return Duration::max();
    if (b < Duration::zero() && a < Duration::min() - b) return Duration::min();
    return a + b;
}

Instant later(Instant from, Duration by) {
    // A deadline pushed past the end of time stays at the largest Instant.
    return Instant{} + saturating_sum(from.time_since_epoch(), by);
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
    // The monotonic step is cast to the wall clock's tick, which truncates, so a step finer than
    // that tick leaves the wall clock unchanged.
    wall_ += std::chrono::duration_cast<WallTime::duration>(by);
}

void ManualClock::set_wall(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

}  // namespace corvane
