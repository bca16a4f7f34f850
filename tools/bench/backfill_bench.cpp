// The older-logs upload of one large log as a player runs it, every part a
// real process: corvane-devserver and `corvane-agent backfill upload` on temp
// folders, the agent pinned to one core and the devserver to the other with
// taskset, so that the comparison is fair on a two-core machine. Beside it,
// in the same run and on the agent's core: compressing the same bytes alone
// in the upload's 8 MiB pieces at gzip level 1. The upload should take at
// most about 1.5 times as long, in wall time and in the agent's CPU.
// Then the listing of a logs folder of 10,000 logs, 200 of them in archive
// folders (goal: under 1 s).
// Arguments: log MiB (1024).
#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "agent/base/gzip.h"
#include "agent/older_logs/older_logs_listing.h"
#include "tests/support/child_process.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_stack.h"
#include "tools/bench/process_figures.h"

namespace {

using namespace corvane;
using namespace corvane::bench;
using Steady = std::chrono::steady_clock;

constexpr std::size_t piece_size = 8 * 1024 * 1024;

void pin(pid_t pid, int core) {
    const auto result = testing::run_program("/usr/bin/taskset", {"-cp", std::to_string(core), std::to_string(pid)},
                                             {{"PATH", "/usr/bin:/bin"}});
    if (result.status != 0) throw std::runtime_error("taskset failed: " + result.err);
}

struct Spent {
    double wall = 0;
    double cpu = 0;
};

// The bound: reading and compressing the log in upload pieces, nothing else, on this process's core.
Spent compress_alone(const std::filesystem::path& log) {
    const double cpu_before = cpu_seconds(getpid());
    const auto start = Steady::now();
    std::ifstream in(log, std::ios::binary);
    std::string piece(piece_size, '\0');
    GzipCompressor gzip;
    std::uint64_t compressed = 0;
    while (in.read(piece.data(), piece_size) || in.gcount() > 0) {
        compressed += gzip.compress(std::string_view(piece.data(), std::size_t(in.gcount())))->size();
    }
    Spent spent{seconds_since(start), cpu_seconds(getpid()) - cpu_before};
    fmt::print("  compressed to {:.1f}% of its size\n",
               100.0 * double(compressed) / double(std::filesystem::file_size(log)));
    return spent;
}

void listing_bench() {
    testing::TempDir dir;
    const auto logs = dir / "Logs";
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 30);
    for (int i = 0; i < 10000; ++i) {
        const auto folder = i < 100 ? logs / "Corvane archive" : i < 200 ? logs / "RaiderIOLogsArchive" : logs;
        const auto path = folder / fmt::format("WoWCombatLog-{:02}{:02}{:02}_{:06}.txt{}", i % 12 + 1, i % 28 + 1,
                                               20 + i % 6, i % 235959, i < 100 ? ".gz" : "");
        testing::write_file(path, "x");
        testing::set_modified(path, old);
    }
    double best = 1e9;
    std::size_t listed = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Steady::now();
        listed = list_older_logs(logs, {}, dir / "config", std::chrono::system_clock::now()).size();
        best = std::min(best, seconds_since(start));
    }
    fmt::print("listing a logs folder of {} logs (200 in archive folders): {:.3f} s at best of 5 (goal: under 1 s)\n",
               listed, best);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t log_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    testing::TempDir dir;
    // The devserver stands in for the processor, and the processor's storage is not the agent's cost: its files go
    // to memory where there is some. On a virtual disk a new file's blocks can be allocated more slowly than the
    // agent compresses, which would time the disk rather than the upload.
    std::optional<testing::TempDir> server_memory;
    if (std::filesystem::is_directory("/dev/shm")) {
        server_memory.emplace("/dev/shm");
        std::filesystem::create_directory_symlink(server_memory->path(), dir / "server");
    }
    testing::UploadStack stack({CORVANE_AGENT_PATH, CORVANE_DEVSERVER_PATH, CORVANE_REPLAY_PATH}, dir.path());
    pin(stack.server().pid(), 1);
    pin(getpid(), 0);
    fmt::print("older-logs upload: corvane-agent on core 0, corvane-devserver at {} on core 1 storing in {}, a {} MiB log\n",
               stack.address(), server_memory ? "memory" : "the temporary folder", log_mib);

    stack.replay({"--start", "2026-12-14T20:15:00", "--speed", "0", "--loop", "--max-bytes",
                  std::to_string(log_mib * 1024 * 1024), "key", "50000"},
                 std::chrono::minutes(10));
    const auto log = stack.logs() / "WoWCombatLog-121426_201500.txt";
    testing::set_modified(log, std::chrono::system_clock::now() - std::chrono::hours(1));
    const double mb = double(std::filesystem::file_size(log)) / 1e6;
    Spent bound = compress_alone(log);

    const double server_cpu_before = cpu_seconds(stack.server().pid());
    const auto start = Steady::now();
    auto env = stack.agent_env();
    testing::ChildProcess agent("/usr/bin/taskset", {"-c", "0", CORVANE_AGENT_PATH, "backfill", "upload", log.string()},
                                env);
    const pid_t agent_pid = agent.pid();
    double agent_cpu = 0;
    // The agent's CPU is read while it still runs: the last reading before it ends.
    stack.wait_until(
        [&] {
            if (!agent.running()) return true;
            agent_cpu = std::max(agent_cpu, cpu_seconds(agent_pid));
            return false;
        },
        std::chrono::minutes(20));
    const double upload = seconds_since(start);
    const auto status = agent.wait(std::chrono::seconds(5));
    if (status != 0) {
        fmt::print("the upload failed ({}):\n{}\n", status.value_or(-1), agent.err());
        return 1;
    }
    const double server_cpu = cpu_seconds(stack.server().pid()) - server_cpu_before;
    // The bound again after the upload, the better of the two kept: a moment of load on the machine then makes the
    // ratio worse, never better.
    const Spent again = compress_alone(log);
    bound = Spent{std::min(bound.wall, again.wall), std::min(bound.cpu, again.cpu)};
    fmt::print(
        "uploading {:.0f} MB: {:.2f} s, {:.0f} MB/s; compressing it alone in 8 MiB pieces: {:.2f} s ({:.2f} s CPU); "
        "the upload takes {:.2f}x as long (goal: at most 1.5x)\n",
        mb, upload, mb / upload, bound.wall, bound.cpu, upload / bound.wall);
    fmt::print(
        "  the agent's CPU: at least {:.2f} s ({:.2f}x the compression alone; read before it ended), the "
        "devserver's CPU {:.2f} s (decompressing, comparing and storing)\n",
        agent_cpu, agent_cpu / bound.cpu, server_cpu);
    listing_bench();
    return 0;
}
