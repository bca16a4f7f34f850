// How many lines a second the log writer takes, from one thread and from four
// writing at once (rotation at 1 MiB included).
#include <benchmark/benchmark.h>

#include "agent/process/program_log.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

std::unique_ptr<testing::TempDir> folder;
std::shared_ptr<ProgramLog> shared_log;

void log_writer(benchmark::State& state) {
    if (state.thread_index() == 0) {
        folder = std::make_unique<testing::TempDir>();
        shared_log = ProgramLog::open(folder->path(), ProgramLog::default_limit, system_clock()).value();
    }
    const std::string note =
        "uploading WoWCombatLog-121426_201500.txt: 1048576 bytes sent at 52428800 (session 8d1f0c2e)";
    for (auto _ : state) shared_log->write(note);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        shared_log.reset();
        folder.reset();
    }
}
BENCHMARK(log_writer)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
