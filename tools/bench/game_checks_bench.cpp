// The cost of the work the service does every 30 seconds on its own thread:
// telling the addon's state (three files read and compared) and, with the
// set-up check on, gathering its facts and building its lines. Measured on a
// well-used game folder: 300 addons and 40 characters played lately over
// three accounts.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "agent/game/addon_installer.h"
#include "agent/game/setup_check.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace corvane;

struct BusyGame {
    testing::TempDir dir;
    testing::GameFolder game{dir.path()};
    WallTime now = std::chrono::system_clock::now();

    BusyGame() {
        for (int i = 0; i < 300; ++i) {
            game.add_addon(fmt::format("SomeAddon{:03}", i), fmt::format("SomeAddon{:03}.toc", i),
                           "## Interface: 120001\r\n## Version: 1.0\r\n");
        }
        (void)install_addon(game.addons);
        std::string addons_txt;
        for (int i = 0; i < 300; ++i) addons_txt += fmt::format("SomeAddon{:03}: enabled\r\n", i);
        addons_txt += "Corvane: enabled\r\n";
        for (int i = 0; i < 40; ++i) {
            game.add_character(fmt::format("1234567{}#1", i % 3), fmt::format("Realm{}", i % 5),
                               fmt::format("Character{:02}", i), now - std::chrono::hours(i), addons_txt);
        }
    }
};

BusyGame& busy_game() {
    static BusyGame game;
    return game;
}

void BM_TellAddonState(benchmark::State& state) {
    auto& game = busy_game();
    for (auto _ : state) benchmark::DoNotOptimize(tell_addon_state(game.game.addons));
}
BENCHMARK(BM_TellAddonState)->Unit(benchmark::kMicrosecond);

void BM_SetupCheck(benchmark::State& state) {
    auto& game = busy_game();
    for (auto _ : state) benchmark::DoNotOptimize(setup_lines(gather_setup_facts(game.game.logs, game.now)));
}
BENCHMARK(BM_SetupCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
