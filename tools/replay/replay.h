// A replay: plays a script of steps against a logs folder the way the game
// and the programs around it would. The game writes its log in bursts at its
// own pace (sped up or slowed down), starts new logs and starts a log over;
// other programs rename, move, archive and delete it while the game keeps
// writing into the same open file, wherever it went.
//
// Runs on the caller's thread; stop() may come from any thread (Ctrl-C) and
// ends the replay after the burst being written. Failures of the file system
// end the replay with their sentence.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/base/result.h"
#include "platform/files.h"
#include "tools/replay/combat_game.h"

namespace corvane::replay {

struct Step {
    enum class Kind { Key, Boss, Lines, Seconds, Bytes, Idle, New, Truncate, Rename, Move, Archive, Delete, Age };
    Kind kind = Kind::Key;
    std::uint64_t number = 0;  // lines, seconds, bytes or hours
    std::string text;          // a name or a folder
};

// The steps of a script in their command-line words; the error names the word it can't take.
Result<std::vector<Step>> parse_steps(const std::vector<std::string>& words);
extern const char* const steps_help;

struct ReplayOptions {
    std::filesystem::path logs_folder;
    CombatGame::Options game;
    double speed = 1.0;                    // 0: as fast as the disk takes it
    std::chrono::milliseconds burst{250};  // game time between the game's writes
    // Carry on in this log instead of starting a new one.
    std::optional<std::filesystem::path> carry_on_in;
    bool loop = false;  // play the script again and again until stopped or a limit is reached
    std::optional<std::uint64_t> max_lines;
    std::optional<std::uint64_t> max_bytes;
    std::optional<std::chrono::seconds> max_time;
    // Told what happens, one sentence at a time.
    std::function<void(const std::string&)> report;
    // Called with the log being written after the first write, then after
    // a write at most once a progress_every of real time, and at the end.
    std::function<void(const std::filesystem::path& log)> progress;
    std::chrono::milliseconds progress_every{5000};
};

class Replay {
public:
    explicit Replay(ReplayOptions options);
    Status run(const std::vector<Step>& steps);
    void stop();

private:
    using RealTime = std::chrono::steady_clock::time_point;

    Status open_log();
    Status new_log();
    Status play(const Step& step);
    bool take(std::string_view line, GameMs at);
    Status write_burst();
    // Waits until real time catches up with game time; false when stopped meanwhile.
    bool wait_for(GameMs at);
    bool limit_reached(std::size_t next_line) const;
    void say(const std::string& sentence) const;

    ReplayOptions options_;
    CombatGame game_;
    std::optional<platform::AppendFile> file_;
    std::filesystem::path path_;
    std::string burst_;
    GameMs burst_due_ = 0;
    Status failure_;
    RealTime real_start_;
    GameMs game_start_ = 0;
    std::uint64_t lines_ = 0;
    std::uint64_t bytes_ = 0;
    bool limited_ = false;  // a limit ended the replay
    std::optional<RealTime> last_progress_;

    std::mutex mutex_;
    std::condition_variable stopping_;
    std::atomic<bool> stopped_{false};
};

// The last line's stamp of a log: where its game time stands.
std::optional<GameMs> last_stamp(const std::filesystem::path& log);

}  // namespace corvane::replay
