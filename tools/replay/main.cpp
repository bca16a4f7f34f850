// corvane-replay: writes a realistic retail combat log into a logs folder at
// the game's pace, and plays what other programs do to it, for demos, tests
// and benchmarks.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "agent/base/text.h"
#include "agent/logs/log_listing.h"
#include "platform/console_control.h"
#include "tools/replay/held_report.h"
#include "tools/replay/replay.h"

namespace {

using namespace corvane;
using namespace corvane::replay;

// 2026-12-14T20:15:00, read as the game's local time.
std::optional<GameMs> local_time(const std::string& text) {
    // Takes exactly YYYY-MM-DDTHH:MM:SS. The trailing %c makes sscanf return 7 when anything
    // follows the seconds, which fails the check against 6.
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &end) !=
            6 ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    if (!date.ok()) return std::nullopt;
    // The result is milliseconds on the game's local clock, the same scale as GameMs.
    return (sys_days(date) + hours(hour) + minutes(minute) + seconds(second)).time_since_epoch() / milliseconds(1);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "corvane-replay: writes a retail combat log (advanced logging) into LOGS_FOLDER the way the game does,\n"
        "at the game's pace, while a party runs Mythic+ keys; and renames, moves, archives, truncates or deletes\n"
        "it as other programs and the game do. The same seed, start and steps always give the same bytes."};
    std::string folder;
    std::vector<std::string> words;
    ReplayOptions options;
    std::string start;
    bool carry_on = false;
    std::string log;
    std::uint64_t max_lines = 0, max_bytes = 0, max_seconds = 0;
    bool quiet = false;
    std::string held_in;
    // The folder is required; the steps may be left empty.
    app.add_option("LOGS_FOLDER", folder, "The logs folder (made when missing)")->required();
    app.add_option("STEP", words, "The script (below)");
    app.add_option("--seed", options.game.seed, "Same seed, same log")->capture_default_str();
    app.add_option("--start", start, "The game's clock at the first line, as 2026-12-14T20:15:00 (default: now)");
    app.add_option("--utc-offset", options.game.utc_offset_hours, "The hours the game's time zone is off UTC")
        ->capture_default_str()
        ->check(CLI::Range(-12, 14));
    app.add_option("--pace", options.game.lines_per_second, "Lines a second in combat, game time")
        ->capture_default_str()
        ->check(CLI::Range(1, 100000));
    app.add_option("--speed", options.speed, "Play this many times faster than the game; 0: as fast as it can")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--carry-on", carry_on, "Carry on in the newest log in the folder instead of starting a new one");
    app.add_option("--log", log, "Carry on in this log (it may be anywhere)");
    app.add_flag("--loop", options.loop, "Play the steps again and again, until Ctrl-C or a limit");
    app.add_option("--max-lines", max_lines, "Stop after writing this many lines");
    app.add_option("--max-bytes", max_bytes, "Stop before writing more than this many bytes");
    app.add_option("--max-seconds", max_seconds, "Stop after this many seconds of real time");
    app.add_flag("--crlf", options.game.crlf, "End lines with CR LF");
    app.add_flag("--quiet", quiet, "Say nothing of what happens");
    app.add_option("--held-in", held_in,
                   "Every 5 seconds and at the end, say how much of the log the game wrote and how much of it\n"
                   "the devserver keeping its data in this folder holds");
    app.footer(steps_help);
    // On bad arguments or --help, CLI11_PARSE returns from main with its own exit code.
    CLI11_PARSE(app, argc, argv);

    // The script is checked before any folder is made, so a bad step leaves the disk untouched and
    // exits with 2, like other usage errors.
    auto steps = parse_steps(words);
    if (!steps) {
        std::cerr << "corvane-replay: " << steps.error().text << "\n";
        return 2;
    }
    options.logs_folder = utf8_path(folder);
    std::error_code error;
    std::filesystem::create_directories(options.logs_folder, error);
    if (error) {
        std::cerr << fmt::format("corvane-replay: can't make {}: {}\n", folder, error.message());
        return 1;
    }
    // --log wins over --carry-on when both are given.
    if (!log.empty()) {
        options.carry_on_in = utf8_path(log);
    } else if (carry_on) {
        auto logs = list_combat_logs(options.logs_folder);
        if (!logs || logs->empty()) {
            std::cerr << fmt::format("corvane-replay: {} has no combat log to carry on in\n", folder);
            return 1;
        }
        // The newest log has the largest stamp, and the path breaks ties so the choice is the same
        // on every run.
        const auto newest = std::max_element(logs->begin(), logs->end(), [](const ListedLog& a, const ListedLog& b) {
            return std::tie(a.stamp, a.path) < std::tie(b.stamp, b.path);
        });
        options.carry_on_in = newest->path;
    }
    if (!start.empty()) {
        const auto at = local_time(start);
        if (!at) {
            std::cerr << fmt::format("corvane-replay: --start wants a time like 2026-12-14T20:15:00, not {}\n", start);
            return 2;
        }
        options.game.start = *at;
    } else {
        // Shifts UTC by the offset, so the default start is the current time on the game's clock.
        const auto now = std::chrono::system_clock::now() + std::chrono::hours(options.game.utc_offset_hours);
        options.game.start = now.time_since_epoch() / std::chrono::milliseconds(1);
    }
    // 0 leaves each limit unset, meaning no limit.
    if (max_lines > 0) options.max_lines = max_lines;
    if (max_bytes > 0) options.max_bytes = max_bytes;
    if (max_seconds > 0) options.max_time = std::chrono::seconds(max_seconds);
    // Without --quiet, each report goes to stdout; endl flushes it so it shows at once.
    if (!quiet) options.report = [](const std::string& line) { std::cout << line << std::endl; };
    if (!held_in.empty()) {
        options.progress = [data = utf8_path(held_in)](const std::filesystem::path& log) {
            std::cout << held_line(log, data) << std::endl;
        };
    }

    Replay replay(std::move(options));
    // Ctrl-C asks the replay to stop. If listening fails, this is only a warning and the replay
    // still runs.
    if (auto listening = platform::listen_for_end_requests([&replay](int) { replay.stop(); }); !listening) {
        std::cerr << "corvane-replay: can't listen for Ctrl-C: " << listening.error().text << "\n";
    }
    // A failed run exits with 1, like a folder that can't be made.
    if (auto played = replay.run(*steps); !played) {
        std::cerr << "corvane-replay: " << played.error().text << "\n";
        return 1;
    }
    return 0;
}
