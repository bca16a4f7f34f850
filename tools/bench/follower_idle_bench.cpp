// The follower's cost of one idle poll on a logs folder of 1,000 logs: the
// folder listing and a look at the current log, with nothing new to read.
// The listing alone is timed in the same run as the baseline the poll can't
// go below.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "agent/logs/log_follower.h"
#include "tests/support/temp_dir.h"

namespace {

using Steady = std::chrono::steady_clock;

template <class Work>
double microseconds_each(int count, Work&& work) {
    const auto start = Steady::now();
    for (int i = 0; i < count; ++i) work();
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvane;
    const int logs_count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int polls = 2000;
    testing::TempDir dir;
    const auto logs = dir / "Logs";
    for (int i = 0; i < logs_count; ++i) {
        testing::write_file(logs / fmt::format("WoWCombatLog-{:06}_201500.txt", i),
                            "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n");
    }
    // Other files of a real logs folder: the archive folder, a RaiderIO folder, gzip copies.
    testing::write_file(logs / "Corvane archive" / "WoWCombatLog-000000_000000.txt.gz", "");
    testing::write_file(logs / "RaiderIO" / "README.txt", "");

    LogFollower follower(logs, true, LogFollower::activity_read_limit);
    std::size_t events = 0;
    const auto sink = [&](FollowEvent&&) { ++events; };
    if (!follower.poll(Steady::now(), sink)) return 1;

    std::size_t listed = 0;
    const double listing = microseconds_each(polls, [&] { listed = list_combat_logs(logs)->size(); });
    const std::size_t events_before = events;
    bool failed = false;
    const double poll = microseconds_each(polls, [&] { failed |= !follower.poll(Steady::now(), sink).ok(); });
    if (failed || events != events_before || listed != std::size_t(logs_count)) {
        fmt::print("the idle polls didn't stay idle\n");
        return 1;
    }
    fmt::print("idle poll on a folder of {} logs: {:.0f} us a poll (the listing alone: {:.0f} us, {:.2f}x); "
               "{:.2f}% of one core at two polls a second\n",
               logs_count, poll, listing, poll / listing, poll * 2 / 1e4);
    return 0;
}
