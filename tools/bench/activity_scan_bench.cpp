// The activity tracker's scan speed over a big combat log held in memory,
// beside memchr's speed over the same bytes in the same run: the tracker
// looks at each line's event name only, so it should come near memchr,
// which it uses to find the line ends. The log is fed in the pieces the
// followers deliver (1 MiB for the service's own, 8 MiB for the live upload).
// A big log is read from memory at memory's speed, which hides what the
// tracker adds per line; the same is measured again on one 1 MiB piece that
// stays in the cache.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/logs/activity.h"

namespace {

using Clock = std::chrono::steady_clock;

// A Mythic+ evening's mix: mostly long advanced-logging lines, some short
// ones, and the events the tracker acts on now and then.
std::string make_log(std::size_t size) {
    const std::vector<std::string> lines = {
        "12/14/2026 20:16:02.410-5  SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0,Creature-0-4218-"
        "2661-9671-210269-0000CDF1A1,\"Hired Muscle\",0x10a48,0x0,463218,\"Volatile Keg\",0x4,Creature-0-4218-2661-"
        "9671-210269-0000CDF1A1,0000000000000000,7384075,10559560,0,0,42857,0,0,0,1,0,0,0,2620.45,-4892.46,2335,4.9466,"
        "80,173548,97211,-1,4,0,0,0,nil,nil,nil,AOE\n",
        "12/14/2026 20:16:02.412-5  SPELL_AURA_APPLIED,Player-1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0,Player-"
        "1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0,132403,\"Shield of the Righteous\",0x2,BUFF\n",
        "12/14/2026 20:16:02.415-5  SPELL_PERIODIC_HEAL,Player-1305-0B2C3D4E,\"Healname-Realm-EU\",0x512,0x0,Player-"
        "1305-0A1B2C3D,\"Tankname-Realm-EU\",0x511,0x0,774,\"Rejuvenation\",0x8,Player-1305-0A1B2C3D,0000000000000000,"
        "6891220,7384075,0,0,42857,0,0,0,1,0,0,0,2618.11,-4890.02,2335,1.2210,623,41233,41233,0,0,nil\n",
        "12/14/2026 20:16:02.500-5  UNIT_DIED,0000000000000000,nil,0x80000000,0x80000000,Creature-0-4218-2661-9671-"
        "210269-0000CDF1A1,\"Hired Muscle\",0x10a48,0x0,0\n",
        "12/14/2026 20:16:03.000-5  ENCOUNTER_START,2900,\"Brewmaster Aldryr\",8,5,2661\n",
        "12/14/2026 20:16:03.100-5  ZONE_CHANGE,2661,\"Cinderbrew Meadery\",8\n",
    };
    std::string log;
    log.reserve(size + 1024);
    for (std::size_t i = 0; log.size() < size; ++i) {
        // Damage and healing lines dominate; the events the tracker acts on are rare.
        const std::size_t pick = i % 100;
        log += lines[pick < 60 ? 0 : pick < 80 ? 1 : pick < 96 ? 2 : pick < 98 ? 3 : pick < 99 ? 4 : 5];
    }
    return log;
}

template <class Work>
double best_seconds(int rounds, Work&& work) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
    const std::string log = make_log(megabytes * 1048576);
    const int rounds = 5;

    const auto now = corvane::Instant{} + std::chrono::hours(1000);
    const auto count_lines = [](std::string_view bytes) {
        std::size_t lines = 0;
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while (const auto* feed = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)))) {
            ++lines;
            at = feed + 1;
        }
        return lines;
    };
    std::size_t lines = 0;
    fmt::print("{} MiB of combat log, {} lines ({:.0f} bytes a line); best of {} rounds\n", megabytes,
               count_lines(log), double(log.size()) / double(count_lines(log)), rounds);

    // Feeds pieces of the given size that start at the given offsets.
    const auto measure = [&](const char* what, std::size_t piece, const std::vector<std::size_t>& offsets) {
        const double bytes = double(piece) * double(offsets.size()) / 1e9;
        const double memchr_seconds = best_seconds(rounds, [&] {
            lines = 0;
            for (const std::size_t at : offsets) lines += count_lines(std::string_view(log).substr(at, piece));
        });
        bool in_key = false;
        const double tracker_seconds = best_seconds(rounds, [&] {
            corvane::ActivityState state;
            for (const std::size_t at : offsets) state.feed(std::string_view(log).substr(at, piece), now);
            in_key = state.report(now).in_key;
        });
        fmt::print("  {}: memchr {:6.2f} GB/s, activity tracker {:6.2f} GB/s ({:.0f}% of memchr){}\n", what,
                   bytes / memchr_seconds, bytes / tracker_seconds, 100.0 * memchr_seconds / tracker_seconds,
                   in_key ? "" : " (missed the key!)");
    };
    for (const std::size_t piece : {std::size_t{1048576}, std::size_t{8388608}}) {
        std::vector<std::size_t> offsets;
        for (std::size_t at = 0; at + piece <= log.size(); at += piece) offsets.push_back(at);
        measure(fmt::format("whole log in {} MiB reads", piece / 1048576).c_str(), piece, offsets);
    }
    measure("one 1 MiB read in the cache, 512 times", 1048576, std::vector<std::size_t>(512, 0));
    return 0;
}
