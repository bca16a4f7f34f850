// Time for everything that waits, times out or ages something. Owners hand a
// Clock down; production uses the system clock, tests a ManualClock that only
// moves when told, so no test sleeps for a timer.
#pragma once

#include <chrono>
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

// The earliest of a set of optional deadlines, ignoring the absent ones.
inline void keep_earliest(std::optional<Instant>& earliest, const std::optional<Instant>& candidate) {
    if (candidate && (!earliest || *candidate < *earliest)) earliest = candidate;
}

}  // namespace corvane
