// The archive of one big log against gzip itself: a pass that compresses the
// log at level 6, flushes the copy to disk, reads it back and compares it,
// beside `gzip -6` then `gzip -t` on the same file, both pinned to the same
// core, rounds alternating. The pass runs in a process of its own, so that
// its peak memory is its own.
//
//   archive_bench [MIB [ROUNDS]]   (default 1024 MiB, 2 rounds)
#include <fmt/format.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "agent/archive/archive_pass.h"
#include "agent/logs/log_key.h"
#include "agent/upload/names_file.h"
#include "platform/file_facts.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;
// Each child process is pinned to this one core before it runs, so gzip and the archive pass are
// timed under the same single CPU.
constexpr int bench_core = 1;

// Lines like the game's, varied enough to compress as real logs do (about a tenth).
std::string combat_block(std::size_t bytes, unsigned seed) {
    // A fixed seed gives the same block every time, so each round and each run archives identical
    // bytes.
    std::mt19937 random(seed);
    static const char* const events[] = {"SPELL_DAMAGE", "SPELL_PERIODIC_DAMAGE", "SWING_DAMAGE_LANDED",
                                         "SPELL_HEAL", "SPELL_AURA_APPLIED", "SPELL_CAST_SUCCESS"};
    std::string text;
    text.reserve(bytes + 400);
    // The last line overshoots the target by up to one line's length, which the extra 400 reserved
    // bytes hold; the resize then cuts to exactly the requested size, possibly mid-line.
    while (text.size() < bytes) {
        text += fmt::format(
            "12/14 20:{:02}:{:02}.{:03}  {},Player-1084-0A{:06X},\"Corva-Draenor\",0x511,0x0,Creature-0-1469-2290-"
            "{}-{:010X},\"Mythic Trash\",0xa48,0x0,{},\"Spell {}\",0x{:x},Creature-0-1469-2290-{},0000000000000000,"
            "{},{},0,0,5043,0,3,{},100,0,{:.2f},{:.2f},2290,{:.4f},70,{},{},-1,1,0,0,0,nil,nil,nil\n",
            random() % 60, random() % 60, random() % 1000, events[random() % 6], random() % 0xFFFFFF,
            random() % 30000, random(), 100000 + random() % 400000, random() % 1000, random() % 128,
            random() % 30000, random() % 9000000, random() % 9000000, random() % 200, (random() % 100000) / 100.0,
            (random() % 100000) / 100.0, (random() % 62832) / 10000.0, random() % 90000, random() % 90000);
    }
    text.resize(bytes);
    return text;
}

void pin_to_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(bench_core, &set);
    // A pid of 0 means the calling process; the child calls this before execvp, and the affinity
    // carries across the exec to the program it starts.
    sched_setaffinity(0, sizeof set, &set);
}

// A status of -1 marks a child that didn't exit normally, such as one killed by a signal; peak_kib
// is the child's peak resident memory in KiB.
struct Run {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

Run run_child(const std::vector<std::string>& command) {
    // The clock starts before fork, so the measured time includes starting the process and loading
    // the program.
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        pin_to_core();
        std::vector<char*> argv;
        for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp failed. _exit skips stdio flushing, so the forked copy doesn't
        // print the parent's buffered output a second time; 127 is the shell's usual code for a
        // command that couldn't run.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 fills in the child's resource usage, and ru_maxrss is its peak memory in KiB on Linux.
    wait4(child, &status, 0, &usage);
    return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The pass alone, in this process: exit 0 when the log was archived.
int pass_only(const std::filesystem::path& logs, const std::filesystem::path& uploads) {
    // The manual clock starts at the real time, so the ages set_age gave the files are measured
    // against the same time.
    ManualClock clock(std::chrono::system_clock::now());
    std::atomic<bool> quitting{false};
    const PassInput input{logs, std::nullopt, uploads, std::chrono::hours(1), std::chrono::seconds(600), {},
                          clock, quitting};
    const auto outcome = run_archive_pass(input);
    for (const auto& note : pass_notes(outcome)) std::fprintf(stderr, "%s\n", note.text.c_str());
    // Exit 0 only when the pass reports exactly one log and that log's outcome is Archived.
    return outcome.logs.size() == 1 && std::holds_alternative<archive_outcome::Archived>(outcome.logs[0]) ? 0 : 1;
}

void set_age(const std::filesystem::path& path, std::chrono::hours age) {
    const auto when =
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::system_clock::now() - age);
    // The age is turned into a file-system timestamp, e.g. 3 hours before now for the big log.
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

}  // namespace

int main(int argc, char** argv) {
    // The parent starts this same program again with "pass", so the pass runs alone in a child and
    // its peak memory is measured separately.
    if (argc == 4 && std::string(argv[1]) == "pass") return pass_only(argv[2], argv[3]);
    const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 2;

    testing::TempDir dir;
    const auto logs = dir / "Logs";
    const auto uploads = dir / "uploads.json";
    const auto source = dir / "source.txt";
    std::filesystem::create_directories(logs);
    {
        // 8 MiB blocks of different lines: deflate's 32 KiB window never sees a repeat.
        std::ofstream out(source, std::ios::binary);
        for (std::uint64_t written = 0; written < mib; written += 8) {
            // Sizes go in 8 MiB steps: with 20 MiB the blocks are 8, 8 and 4 MiB. The seed is
            // written % 64, one of only 8 values (0, 8, …, 56), so blocks repeat every 64 MiB, far
            // beyond deflate's window.
            const std::string block = combat_block(std::min<std::uint64_t>(8, mib - written) << 20,
                                                   static_cast<unsigned>(written % 64));
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // The program's own path, used to start itself as the pass child.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    fmt::print("archive of a {} MiB log, pinned to core {}, {} rounds\n", mib, bench_core, rounds);

    double best_gzip = 1e30, best_pass = 1e30;
    long pass_peak = 0, gzip_peak = 0;
    std::uint64_t archive_size = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto gz = dir / "baseline.gz";
        // sh -c lets one child do the redirect and chain the test with &&, so gzip -t runs only
        // after compression succeeds, and both steps fall into one measured time.
        const Run gzip = run_child({"sh", "-c", fmt::format("gzip -6 -c '{}' > '{}' && gzip -t '{}'", source.string(),
                                                            gz.string(), gz.string())});
        std::filesystem::remove(gz);
        if (gzip.status != 0) {
            fmt::print(stderr, "gzip failed\n");
            return 1;
        }

        // A fresh log each round (its own key), old and sent whole, beside a newer one.
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        const auto log = logs / "WoWCombatLog-121026_201500.txt";
        std::filesystem::copy_file(source, log);
        std::ofstream(logs / "WoWCombatLog-121126_201500.txt") << "newer\n";
        set_age(log, std::chrono::hours(3));
        set_age(logs / "WoWCombatLog-121126_201500.txt", std::chrono::hours(2));
        auto facts = platform::file_facts(log);
        // The log key is built from the creation time, so without one no names file can be
        // written.
        if (!facts || !facts->created) {
            fmt::print(stderr, "this file system records no creation time\n");
            return 1;
        }
        // The upload record carries the log's key and its whole size, so the names file lists this
        // log as sent in full.
        if (!write_names_file(uploads, {{{"s1", key_text(log_key(facts->identity, *facts->created)), "log",
                                          facts->size}}})) {
            return 1;
        }
        const Run pass = run_child({self, "pass", logs.string(), uploads.string()});
        if (pass.status != 0) {
            fmt::print(stderr, "the pass didn't archive the log\n");
            return 1;
        }
        // The archive size is read after each round; only the last round's size is reported.
        archive_size = std::filesystem::file_size(logs / "Corvane archive" / "WoWCombatLog-121026_201500.txt.gz");
        fmt::print("round {}: gzip -6 + gzip -t {:.2f} s; archive pass {:.2f} s, peak {:.1f} MiB\n", round + 1,
                   gzip.seconds, pass.seconds, pass.peak_kib / 1024.0);
        best_gzip = std::min(best_gzip, gzip.seconds);
        best_pass = std::min(best_pass, pass.seconds);
        pass_peak = std::max(pass_peak, pass.peak_kib);
        gzip_peak = std::max(gzip_peak, gzip.peak_kib);
    }
    // Above 1 the pass is faster than gzip: gzip at 10 s and the pass at 11 s give 0.91, which
    // meets the 0.9 goal.
    const double speed = best_gzip / best_pass;
    fmt::print("best: gzip {:.2f} s ({:.0f} MiB/s); archive {:.2f} s ({:.0f} MiB/s): {:.2f}x gzip's speed (goal >= 0.9x)\n",
               best_gzip, mib / best_gzip, best_pass, mib / best_pass, speed);
    fmt::print("archive {:.1f}% of the log; peak memory of the pass {:.1f} MiB (goal < 64 MiB)\n",
               100.0 * archive_size / (mib << 20), pass_peak / 1024.0);
    // pass_peak is in KiB, so 64 * 1024 is the 64 MiB goal; both goals must hold for exit 0.
    return speed >= 0.9 && pass_peak < 64 * 1024 ? 0 : 1;
}
