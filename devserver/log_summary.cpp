/*
 * Summarises combat logs as they grow. feed splits bytes at newlines and gathers up to line_limit
 * bytes of each line across calls; it counts lines and bytes, passes each stamp to mark_time and
 * each untruncated line to examine. examine updates the keys, fights, deaths, zone and header
 * facts. LogSummaries keeps a LogSummary and a read offset per path under its mutex and feeds only
 * the bytes past that offset.
 */
#include "devserver/log_summary.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/read_file.h"

namespace corvane::devserver {

namespace {

constexpr std::size_t read_chunk = 1024 * 1024;

// The whole text must be a decimal integer: "12ms" or an empty text gives nullopt.
std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A missing argument reads as empty, so tests against a short line just fail.
std::string_view argument(const std::vector<std::string_view>& arguments, std::size_t index) {
    return index < arguments.size() ? arguments[index] : std::string_view();
}

}  // namespace

// Quotes toggle a flag that hides commas: 1,"A, B",x gives 1, A, B and x. Empty text gives one
// empty argument. The views point into text, which must outlive them.
std::vector<std::string_view> combat_log_arguments(std::string_view text) {
    std::vector<std::string_view> arguments;
    bool quoted = false;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        std::string_view field = text.substr(start, end - start);
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
        arguments.push_back(field);
        start = end + 1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ',' && !quoted) take(i);
    }
    take(text.size());
    return arguments;
}

std::string difficulty_name(std::string_view id) {
    static const std::map<std::string_view, std::string_view> names{
        {"1", "Normal"},  {"2", "Heroic"},  {"8", "Mythic Keystone"}, {"14", "Normal"},
        {"15", "Heroic"}, {"16", "Mythic"}, {"17", "Raid Finder"},    {"23", "Mythic"}};
    const auto found = names.find(id);
    // An id not in the table is named by its number, as "difficulty 99".
    return found != names.end() ? std::string(found->second) : "difficulty " + std::string(id);
}

void LogSummary::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!truncated_) {
            // line_ never grows past line_limit: once a line is truncated, no more of it is
            // appended.
            const std::size_t room = line_limit - line_.size();
            line_.append(piece.substr(0, room));
            truncated_ = piece.size() > room;
        }
        if (end == std::string_view::npos) {
            // A piece with no newline only adds to line_bytes_, so bytes_ stays at the end of the
            // last complete line.
            line_bytes_ += bytes.size();
            return;
        }
        ++lines_;
        // The line's earlier pieces, this piece and its newline: 100 bytes from earlier feeds and
        // a newline at 20 add 121.
        bytes_ += line_bytes_ + end + 1;
        line_bytes_ = 0;
        std::string_view line = line_;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A long line's stamp is at its start, which is kept.
        std::optional<LogTime> time;
        // The stamp is the text before the first double space; it is read even for a truncated
        // line.
        if (const auto gap = line.find("  "); gap != std::string_view::npos) time = parse_log_time(line.substr(0, gap));
        if (time) mark_time(*time);
        // A truncated line is never examined, since its arguments may be cut.
        if (!truncated_) examine(line, time);
        line_.clear();
        truncated_ = false;
        bytes.remove_prefix(end + 1);
    }
}

void LogSummary::mark_time(const LogTime& time) {
    if (!first_time_) first_time_ = time;
    last_time_ = time;
    // A new mark only when there is none yet or a full spacing has passed: marks at 0 ms, then at
    // 10000 ms or later.
    if (size_marks_.empty() || time.utc_ms >= size_marks_.back().at_ms + size_mark_spacing_ms) {
        size_marks_.push_back(SizeMark{time.utc_ms, bytes_});
    }
}

std::vector<SizeMark> LogSummary::size_marks() const {
    std::vector<SizeMark> marks = size_marks_;
    // Adds a closing mark when the log grew since the last mark; max keeps the times from going
    // back when the last stamp is earlier than that mark.
    if (last_time_ && (marks.empty() || marks.back().bytes != bytes_)) {
        marks.push_back(SizeMark{std::max(last_time_->utc_ms, marks.empty() ? 0 : marks.back().at_ms), bytes_});
    }
    return marks;
}

void LogSummary::examine(std::string_view line, std::optional<LogTime> stamp) {
    const auto gap = line.find("  ");
    if (gap == std::string_view::npos) return;
    const std::string_view time = line.substr(0, gap);
    const std::string_view rest = line.substr(gap + 2);
    std::optional<std::int64_t> at;
    if (stamp) at = stamp->utc_ms;
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return;
    const std::string_view event = rest.substr(0, comma);
    const auto arguments = combat_log_arguments(rest.substr(comma + 1));

    if (event == "COMBAT_LOG_VERSION") {
        // The header's arguments after the first are read as name and value pairs.
        for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
            if (arguments[i] == "ADVANCED_LOG_ENABLED") advanced_ = arguments[i + 1] == "1";
            if (arguments[i] == "BUILD_VERSION") build_ = std::string(arguments[i + 1]);
        }
    } else if (event == "ZONE_CHANGE") {
        if (arguments.size() >= 3) zone_ = std::string(arguments[1]);
    } else if (event == "CHALLENGE_MODE_START") {
        // A new start while a key still runs closes that key as abandoned, at the new line's time.
        if (!keys_.empty() && keys_.back().result == KeyRun::Result::Running) {
            keys_.back().result = KeyRun::Result::Abandoned;
            keys_.back().end_ms = at;
        }
        // Arguments 0, 3 and 2 are taken as the zone, the level and the challenge mode.
        keys_.push_back(KeyRun{std::string(argument(arguments, 0)), std::string(argument(arguments, 3)),
                               std::string(time), KeyRun::Result::Running, std::nullopt,
                               std::string(argument(arguments, 2)), at, std::nullopt});
    } else if (event == "CHALLENGE_MODE_END") {
        if (keys_.empty() || keys_.back().result != KeyRun::Result::Running) return;
        KeyRun& key = keys_.back();
        key.end_ms = at;
        const auto success = argument(arguments, 1);
        const auto duration = whole_number(argument(arguments, 3));
        // A failed end whose third argument is 0 and whose duration is zero or unreadable counts
        // as abandoned.
        if (success == "0" && argument(arguments, 2) == "0" && duration.value_or(0) == 0) {
            key.result = KeyRun::Result::Abandoned;
            return;
        }
        key.result = success == "1" ? KeyRun::Result::Completed : KeyRun::Result::NotCompleted;
        key.duration_ms = duration;
    } else if (event == "ENCOUNTER_START") {
        // A new encounter while one still runs closes the old one as a wipe.
        if (!bosses_.empty() && bosses_.back().result == BossFight::Result::Running) {
            bosses_.back().result = BossFight::Result::Wiped;
            bosses_.back().end_ms = at;
        }
        bosses_.push_back(BossFight{std::string(argument(arguments, 1)), difficulty_name(argument(arguments, 2)),
                                    std::string(time), BossFight::Result::Running, std::nullopt, at, std::nullopt});
    } else if (event == "ENCOUNTER_END") {
        if (bosses_.empty() || bosses_.back().result != BossFight::Result::Running) return;
        BossFight& fight = bosses_.back();
        // Argument 4 is the success flag and argument 5 the length; an unreadable length stays
        // empty.
        fight.result = argument(arguments, 4) == "1" ? BossFight::Result::Killed : BossFight::Result::Wiped;
        fight.duration_ms = whole_number(argument(arguments, 5));
        fight.end_ms = at;
    } else if (event == "UNIT_DIED") {
        // Creatures die by the hundred in a key; the marks are the players'.
        if (at && argument(arguments, 4).starts_with("Player-")) {
            // Only deaths with a readable stamp are kept, named by argument 5.
            deaths_.push_back(PlayerDeath{*at, std::string(argument(arguments, 5))});
        }
    }
}

LogSummary LogSummaries::summary(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[path];
    auto file = platform::ReadFile::open(path);
    // A file that can't be opened or examined gives the last summary read, or an empty one on the
    // first call.
    if (!file) return entry.summary;
    const auto facts = file->facts();
    if (!facts) return entry.summary;
    // The processor's files only grow; a smaller one is another file by that name.
    if (facts->size < entry.read) entry = Entry{};
    std::string buffer(read_chunk, '\0');
    // The size is taken once, so bytes that arrive during this read wait for the next call; a
    // zero-byte read stops early.
    while (entry.read < facts->size) {
        const auto read = file->read_at(entry.read, buffer.data(), buffer.size());
        if (read.count == 0) break;
        entry.summary.feed(std::string_view(buffer.data(), read.count));
        entry.read += read.count;
    }
    // A copy is returned, so the caller can use it after the lock is released.
    return entry.summary;
}

}  // namespace corvane::devserver
