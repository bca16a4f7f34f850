// What a session page shows of a combat log the processor holds: its
// COMBAT_LOG_VERSION header, the zone, and the keys and boss fights read from
// the ZONE_CHANGE, CHALLENGE_MODE_START/END and ENCOUNTER_START/END lines.
// A LogSummary reads a log piece by piece as it grows, keeping only the start
// of each line (the lines it reads are short); it never fails, and lines it
// can't read are passed over. LogSummaries keeps one per file for the pages,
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

namespace corvane::devserver {

struct KeyRun {
    std::string zone;
    std::string level;
    std::string started;  // the line's time stamp, as the game wrote it
    enum class Result { Running, Completed, NotCompleted, Abandoned };
    Result result = Result::Running;
    std::optional<std::int64_t> duration_ms;
};

struct BossFight {
    std::string name;
    std::string difficulty;
    std::string started;
    enum class Result { Running, Killed, Wiped };
    Result result = Result::Running;
    std::optional<std::int64_t> duration_ms;
};

class LogSummary {
public:
    static constexpr std::size_t line_limit = 1024;

    void feed(std::string_view bytes);

    std::uint64_t lines() const { return lines_; }
    // The header's build and whether advanced logging was on, once read.
    const std::optional<std::string>& build() const { return build_; }
    bool advanced() const { return advanced_; }
    const std::optional<std::string>& zone() const { return zone_; }
    const std::vector<KeyRun>& keys() const { return keys_; }
    const std::vector<BossFight>& bosses() const { return bosses_; }

private:
    void examine(std::string_view line);

    std::string line_;
    bool truncated_ = false;
    std::uint64_t lines_ = 0;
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
