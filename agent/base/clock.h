// Time for everything that waits, times out or ages something. Owners hand a
// Clock down; production uses the system clock, tests a ManualClock that only
// moves when told, so no test sleeps for a timer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane {

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

using std::chrono::milliseconds;
using std::chrono::seconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time: deadlines, ages, back-offs.
    virtual Instant now() const = 0;
    // Wall time (UTC): log stamps, dates, file ages.
    virtual WallTime wall() const = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    WallTime wall() const override { return std::chrono::system_clock::now(); }
};

std::shared_ptr<const Clock> system_clock();

// Safe to read from several threads while a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime wall_start = WallTime{} + std::chrono::hours(24 * 20000));

    Instant now() const override;
    WallTime wall() const override;
    // Moves both clocks forward together.
    void advance(Duration by);
    void set_wall(WallTime wall);

private:
    mutable std::mutex mutex_;
    Instant mono_;
    WallTime wall_;
};

// Times from outside (a server's answer, a file) can be far larger than the
// clocks hold. These hold at the longest duration or the end of time instead
// of wrapping round; a deadline held there is never reached, so a wait that
// far off waits until something else wakes it.
Duration whole_seconds(std::uint64_t seconds);
WallTime wall_time_of_unix_seconds(std::uint64_t seconds);
// A file's stamp as the system gives it: seconds from 1970 (negative before)
// and the nanoseconds into that second. Inline, for the platform layer.
inline WallTime wall_time_of_unix_stamp(std::int64_t seconds, std::int64_t nanoseconds) {
    using Ticks = WallTime::duration;
    constexpr auto most = std::chrono::duration_cast<std::chrono::seconds>(Ticks::max()).count();
    if (seconds >= most) return WallTime::max();
    if (seconds <= -most) return WallTime::min();
    const auto whole = std::chrono::duration_cast<Ticks>(std::chrono::seconds(seconds));
    const auto part = std::chrono::duration_cast<Ticks>(std::chrono::nanoseconds(nanoseconds));
    if (part > Ticks::zero() && whole > Ticks::max() - part) return WallTime::max();
    return WallTime{} + whole + part;
}
Duration saturating_sum(Duration a, Duration b);
Instant later(Instant from, Duration by);
// Waits at least this long are waits for an event alone: a condition
// variable adds its wait to now, which could wrap round.
inline constexpr Duration unbounded_wait = std::chrono::hours(24 * 365 * 100);

// The earliest of a set of optional deadlines, ignoring the absent ones.
inline void keep_earliest(std::optional<Instant>& earliest, const std::optional<Instant>& candidate) {
    if (candidate && (!earliest || *candidate < *earliest)) earliest = candidate;
}

}  // namespace corvane
