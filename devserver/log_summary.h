// What a session page shows of a combat log the processor holds: its
// COMBAT_LOG_VERSION header, the zone, the keys and boss fights read from the
// ZONE_CHANGE, CHALLENGE_MODE_START/END and ENCOUNTER_START/END lines, the
// players' deaths (UNIT_DIED), and when the log grew by how much, placed by
// the lines' own time stamps.
// A LogSummary reads a log piece by piece as it grows, keeping only the start
// of each line (the lines it reads are short); it never fails, and lines it
// can't read are passed over. What it keeps grows with the keys, fights and
// deaths, and with one mark of the log's size per ten seconds of play at most. LogSummaries keeps one per file for the pages,
// so a refresh reads only what arrived since the last one; it takes its own
// lock, and the pages call it from the server's worker threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/log_time.h"

namespace corvane::devserver {

// Times below are LogTime::utc_ms of the lines' stamps, when they read.
struct KeyRun {
    std::string zone;
    std::string level;
    std::string started;  // the line's time stamp, as the game wrote it
    enum class Result { Running, Completed, NotCompleted, Abandoned };
    Result result = Result::Running;
    std::optional<std::int64_t> duration_ms;
    std::string challenge_mode;  // the game's id of the dungeon's key, which sets its timer
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;
};

struct BossFight {
    std::string name;
    std::string difficulty;
    std::string started;
    enum class Result { Running, Killed, Wiped };
    Result result = Result::Running;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;
};

struct PlayerDeath {
    std::int64_t at_ms = 0;
    std::string name;
};

// The log held this many bytes up to the line written at at_ms.
struct SizeMark {
    std::int64_t at_ms = 0;
    std::uint64_t bytes = 0;
};

class LogSummary {
public:
    static constexpr std::size_t line_limit = 1024;
    static constexpr std::int64_t size_mark_spacing_ms = 10'000;

    void feed(std::string_view bytes);

    std::uint64_t lines() const { return lines_; }
    // The header's build and whether advanced logging was on, once read.
    const std::optional<std::string>& build() const { return build_; }
    bool advanced() const { return advanced_; }
    const std::optional<std::string>& zone() const { return zone_; }
    const std::vector<KeyRun>& keys() const { return keys_; }
    const std::vector<BossFight>& bosses() const { return bosses_; }
    const std::vector<PlayerDeath>& deaths() const { return deaths_; }
    // The first and the last line's time, once a line's stamp has read.
    const std::optional<LogTime>& first_time() const { return first_time_; }
    const std::optional<LogTime>& last_time() const { return last_time_; }
    // The log's size at its first line, then at most once a size_mark_spacing_ms
    // of its own time, always ending at its last complete line.
    std::vector<SizeMark> size_marks() const;
    // The bytes up to the end of the last complete line.
    std::uint64_t bytes() const { return bytes_; }

private:
    void examine(std::string_view line, std::optional<LogTime> time);
    void mark_time(const LogTime& time);

    std::string line_;
    bool truncated_ = false;
    std::uint64_t lines_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t line_bytes_ = 0;  // of the line being gathered
    std::optional<LogTime> first_time_;
    std::optional<LogTime> last_time_;
    std::vector<SizeMark> size_marks_;
    std::vector<PlayerDeath> deaths_;
    std::optional<std::string> build_;
    bool advanced_ = false;
    std::optional<std::string> zone_;
    std::vector<KeyRun> keys_;
    std::vector<BossFight> bosses_;
};

// The arguments of a combat log event: split at commas, except inside
// double quotes, which are taken off.
std::vector<std::string_view> combat_log_arguments(std::string_view text);
// Names of the game's difficulty IDs, or "difficulty {id}".
std::string difficulty_name(std::string_view id);

class LogSummaries {
public:
    // The summary of the file at path, after reading what it gained since the last call.
    LogSummary summary(const std::filesystem::path& path);

private:
    struct Entry {
        LogSummary summary;
        std::uint64_t read = 0;
    };
    std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
};

}  // namespace corvane::devserver
