// The live upload as a player runs it, every part a real process: the
// devserver, corvane-replay and corvane-agent on temp folders. It measures
//  - catching up a backlog (1 GiB unless given in MiB): the agent finds a log
//    the game wrote lately and uploads it whole; its rate beside compressing
//    the same bytes at gzip level 1 in 1 MiB pieces with no network, timed in
//    the same run (the upload should take at most about 1.5 times as long);
//  - the agent's peak memory meanwhile (its queue holds at most one poll, 8 MiB);
//  - the time from a line written to the processor holding it, median and
//    95th percentile, and the agent's CPU time while it follows a quiet log,
//    per hour: first with the agent woken by its watch on the logs folder,
//    then, restarted with CORVANE_FILE_WATCH=off, looking every 0.5 s.
// Arguments: backlog MiB (1024), quiet seconds (60), latency samples (60).
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "agent/base/gzip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_stack.h"
#include "tools/bench/process_figures.h"

namespace {

using namespace corvane;
using namespace corvane::bench;
using Steady = std::chrono::steady_clock;

constexpr std::size_t piece_size = 1024 * 1024;

// Compressing the log in upload pieces, with nothing else: the bound the upload is measured against.
double compress_seconds(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::string piece(piece_size, '\0');
    GzipCompressor gzip;
    double spent = 0;
    std::uint64_t compressed = 0;
    while (in.read(piece.data(), piece_size) || in.gcount() > 0) {
        const std::string_view bytes(piece.data(), static_cast<std::size_t>(in.gcount()));
        const auto start = Steady::now();
        compressed += gzip.compress(bytes)->size();
        spent += seconds_since(start);
    }
    fmt::print("  compressed to {:.1f}% of its size\n",
               100.0 * double(compressed) / double(std::filesystem::file_size(log)));
    return spent;
}

std::uint64_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

struct Following {
    bool ok = false;
    double median_ms = 0;
    double p95_ms = 0;
    double cpu_per_hour = 0;
};

// Lines written one at a time, at moments that fall anywhere in the agent's
// half-second look, each timed until the processor holds it; then the agent's
// CPU time while the log stays quiet.
Following follow(testing::UploadStack& stack, const std::filesystem::path& log, const std::filesystem::path& copy,
                 int samples, int quiet_seconds) {
    const std::string line =
        "12/14/2026 23:59:59.000-5  SPELL_DAMAGE,Player-1305-0A1B2C3D,\"Brenna-Silvermoon-EU\",0x511,0x0,"
        "Creature-0-4218-2661-9671-210269-0000CDF1A1,\"Hired Muscle\",0x10a48,0x0,23922,\"Shield Slam\",0x1,"
        "Creature-0-4218-2661-9671-210269-0000CDF1A1,0000000000000000,7384075,10559560,0,0,42857,0,0,0,1,0,0,0,"
        "2620.45,-4892.46,2335,4.9466,80,173548,97211,-1,1,0,0,0,nil,nil,nil,ST\n";
    const auto write_and_wait = [&](std::chrono::seconds limit) -> std::optional<double> {
        const std::uint64_t target = size_of(log) + line.size();
        std::ofstream(log, std::ios::binary | std::ios::app) << line;
        const auto written = Steady::now();
        if (!stack.wait_until([&] { return size_of(copy) >= target; }, limit)) return std::nullopt;
        return seconds_since(written) * 1000;
    };
    // A freshly started agent catches up first.
    if (!write_and_wait(std::chrono::minutes(10))) {
        fmt::print("the agent didn't catch up within 10 minutes:\n{}\n", stack.agent_log());
        return {};
    }
    std::mt19937 random(5);
    std::vector<double> waits;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 600));
        const auto wait = write_and_wait(std::chrono::seconds(30));
        if (!wait) {
            fmt::print("a line didn't reach the processor within 30 s\n");
            return {};
        }
        waits.push_back(*wait);
    }
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double share) { return waits[std::min(waits.size() - 1, std::size_t(share * waits.size()))]; };

    std::this_thread::sleep_for(std::chrono::seconds(2));
    const pid_t agent = stack.agent().pid();
    const double cpu_before = cpu_seconds(agent);
    stack.wait_until([] { return false; }, std::chrono::seconds(quiet_seconds));
    const double cpu = cpu_seconds(agent) - cpu_before;
    return {true, at(0.5), at(0.95), cpu * 3600 / quiet_seconds};
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t backlog_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int quiet_seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int samples = argc > 3 ? std::atoi(argv[3]) : 60;

    testing::TempDir dir;
    testing::UploadStack stack({CORVANE_AGENT_PATH, CORVANE_DEVSERVER_PATH, CORVANE_REPLAY_PATH}, dir.path());
    fmt::print("live upload: corvane-agent, corvane-devserver at {}, a {} MiB backlog\n", stack.address(), backlog_mib);

    // The backlog: a long evening's log that the game wrote up to a moment ago.
    const auto log = stack.logs() / "WoWCombatLog-121426_201500.txt";
    stack.replay({"--start", "2026-12-14T20:15:00", "--speed", "0", "--loop", "--max-bytes",
                  std::to_string(backlog_mib * 1024 * 1024), "key", "50000"},
                 std::chrono::minutes(10));
    const std::uint64_t backlog = size_of(log);
    const double mb = double(backlog) / 1e6;
    const double bound = compress_seconds(log);

    const pid_t server = stack.server().pid();
    const double server_cpu_before = cpu_seconds(server);
    const auto start = Steady::now();
    stack.start_agent();
    const pid_t agent = stack.agent().pid();
    std::filesystem::path copy;
    const bool caught_up = stack.wait_until(
        [&] {
            if (copy.empty()) {
                if (const auto held = stack.held(log.filename().string())) {
                    copy = stack.server_data() / "sessions" / held->session / held->name;
                }
                return false;
            }
            return size_of(copy) >= backlog;
        },
        std::chrono::minutes(10));
    const double upload = seconds_since(start);
    if (!caught_up) {
        fmt::print("the upload didn't catch up within 10 minutes:\n{}\n", stack.agent_log());
        return 1;
    }
    const double agent_cpu = cpu_seconds(agent);
    const double server_cpu = cpu_seconds(server) - server_cpu_before;
    fmt::print(
        "catching up {:.0f} MB: {:.2f} s, {:.0f} MB/s; compressing it in 1 MiB pieces alone: {:.2f} s, "
        "{:.0f} MB/s; the upload takes {:.2f}x as long (goal: at most about 1.5x)\n",
        mb, upload, mb / upload, bound, mb / bound, upload / bound);
    // One piece at a time: the agent waits for each answer, so the two sides' times add up.
    fmt::print(
        "  where the time goes: the agent's CPU {:.2f} s ({:.2f}x the compression alone), the processor's "
        "CPU {:.2f} s (decompressing and storing), the rest waiting\n",
        agent_cpu, agent_cpu / bound, server_cpu);
    fmt::print(
        "agent's peak memory while catching up: {:.1f} MiB resident (its queue holds at most 8 MiB); "
        "now {:.1f} MiB\n",
        double(status_kb(agent, "VmHWM")) / 1024, double(status_kb(agent, "VmRSS")) / 1024);

    const Following watched = follow(stack, log, copy, samples, quiet_seconds);
    if (!watched.ok) return 1;
    // The same agent again, looking at the folder every half second instead.
    stack.end_agent(SIGTERM);
    stack.start_agent({{"CORVANE_FILE_WATCH", "off"}});
    const Following polling = follow(stack, log, copy, samples, quiet_seconds);
    if (!polling.ok) return 1;
    for (const auto& [name, figures] :
         {std::pair{"woken by the watch", watched}, std::pair{"looking every 500 ms", polling}}) {
        fmt::print(
            "{:>21}: a line written to the processor holding it ({} lines): median {:.0f} ms, 95th percentile "
            "{:.0f} ms; following a quiet log: {:.2f} s of CPU an hour ({:.3f}% of one core)\n",
            name, samples, figures.median_ms, figures.p95_ms, figures.cpu_per_hour, figures.cpu_per_hour / 36);
    }
    fmt::print("goals with the watch: median under 50 ms, 95th percentile under 150 ms, under 1 s of CPU an hour\n");
    return 0;
}
