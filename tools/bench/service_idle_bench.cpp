// The service's cost while nothing happens: it should sleep between its
// deadlines, waking for the logs folder's look (every 5 s while its watch
// works, twice a second without one) and for nothing else. Runs the real loop
// on the system clock for a while (60 s unless a number of seconds is given),
// with the watch and then without, and reports CPU time and wakeups.
#include <fmt/format.h>
#include <sys/resource.h>

#include <cstdlib>
#include <thread>

#include "agent/service/service_thread.h"
#include "tests/support/temp_dir.h"

namespace {

struct Usage {
    double cpu_ms;
    long wakeups;  // voluntary context switches: the times a thread went to sleep
};

Usage usage() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return {ms(self.ru_utime) + ms(self.ru_stime), self.ru_nvcsw};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvane;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    testing::TempDir dir;
    const auto logs = dir / "World of Warcraft" / "_retail_" / "Logs";
    testing::write_file(logs / "WoWCombatLog-121426_201500.txt", "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");

    for (const bool watched : {true, false}) {
        ServiceConfig config;
        config.server = "http://127.0.0.1:4748";
        config.config_folder = {dir / "agent"};
        config.credentials_folder = {dir / "agent"};
        config.watch_logs_folder = watched;
        config.find_game_folder = [&] {
            return GameSearchResult{GameFound{FoundInstall{SearchSource{SearchSource::Kind::UsualFolder, "", ""},
                                                           dir / "World of Warcraft",
                                                           dir / "World of Warcraft" / "_retail_", true, true},
                                              {}}};
        };
        auto service = ServiceHandle::spawn(std::move(config), nullptr, nullptr).value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past start-up

        const Usage before = usage();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const Usage after = usage();
        service->stop(std::chrono::seconds(2));

        const double cpu = after.cpu_ms - before.cpu_ms;
        // The waiting main thread accounts for one of the switches.
        const long wakeups = after.wakeups - before.wakeups - 1;
        fmt::print("service idle for {} s, {}: CPU {:.1f} ms ({:.4f}% of one core), {} wakeups ({:.2f} a second; "
                   "the logs folder's look asks for {})\n",
                   seconds, watched ? "the logs folder watched" : "without a watch", cpu, cpu / (seconds * 10.0),
                   wakeups, double(wakeups) / seconds, watched ? "0.20" : "2.00");
    }
    return 0;
}
