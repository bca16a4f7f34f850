/*
 * Turns a parsed script of steps into a live combat log. Replay::run opens a log, either a new one
 * or one it carries on in, then plays each step; the game steps make CombatGame produce lines that
 * come back through take. take gathers lines into burst_ and writes them through the open
 * AppendFile. It writes when a burst falls due in game time, paced against real time by speed, or
 * every fast_burst bytes when speed is 0. File-system steps first flush the pending burst, then
 * act on path_ while file_ stays open. take and play share failure_, stopped_ and limited_: once
 * any of them is set, take returns false for every further line, and play returns failure_.
 */
#include "tools/replay/replay.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <thread>

#include "agent/base/text.h"

namespace corvane::replay {

namespace {

constexpr std::size_t fast_burst = 256 * 1024;  // bytes per write when nothing paces the game
// Lines of combat a key or boss step gets when no number follows it.
constexpr std::uint64_t default_key_lines = 6000;
constexpr std::uint64_t default_boss_lines = 1500;

// Reads a whole word as an unsigned number. from_chars must consume every character, so "12x",
// "-3", "+5", " 5", the empty word and values past the 64-bit range (result_out_of_range) all give
// nullopt.
std::optional<std::uint64_t> number_word(const std::string& word) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// When carrying on, the game clock starts after the log's last stamp so the new lines continue its
// time; with no readable stamp the configured start stays.
CombatGame::Options game_options(const ReplayOptions& options) {
    CombatGame::Options game = options.game;
    if (options.carry_on_in) {
        // A second after the log's last line, as if the game had gone on.
        if (const auto last = last_stamp(*options.carry_on_in)) game.start = *last + 1000;
    }
    return game;
}

}  // namespace

const char* const steps_help =
    "Steps, played in order (default: key):\n"
    "  key [LINES]      a whole Mythic+ key: into the dungeon, the timer starts, trash and three bosses\n"
    "                   (one wipes the party once), the timer ends, back to the city (LINES lines of\n"
    "                   combat, default 6000)\n"
    "  boss [LINES]     one boss fight where the party is (default 1500 lines)\n"
    "  lines N          N lines of combat against trash\n"
    "  seconds N        N seconds of combat, game time\n"
    "  bytes N          combat until N more bytes are written\n"
    "  idle N           N seconds of game time with nothing written\n"
    "  new              the game starts a new log: WoWCombatLog-MMDDYY_HHMMSS.txt, header first\n"
    "  truncate         the game starts the current log over: empties it and writes the header again\n"
    "  rename NAME      another program renames the current log to NAME in its folder\n"
    "  move FOLDER      another program moves it into FOLDER inside the logs folder\n"
    "  archive FOLDER   another program moves it into FOLDER as Archive-NAME\n"
    "  delete           another program deletes it\n"
    "  age HOURS        its last-write time is set HOURS hours back\n"
    "The game writes on into the same open file whatever the other programs do. Without --carry-on the\n"
    "replay starts with a new log; it writes LF line ends (--crlf for CR LF).";

Result<std::vector<Step>> parse_steps(const std::vector<std::string>& words) {
    static const std::vector<std::tuple<std::string_view, Step::Kind, char>> known{
        // kind of argument: n = number required, o = number optional, t = text required, - = none
        {"key", Step::Kind::Key, 'o'},         {"boss", Step::Kind::Boss, 'o'},
        {"lines", Step::Kind::Lines, 'n'},     {"seconds", Step::Kind::Seconds, 'n'},
        {"bytes", Step::Kind::Bytes, 'n'},     {"idle", Step::Kind::Idle, 'n'},
        {"new", Step::Kind::New, '-'},         {"truncate", Step::Kind::Truncate, '-'},
        {"rename", Step::Kind::Rename, 't'},   {"move", Step::Kind::Move, 't'},
        {"archive", Step::Kind::Archive, 't'}, {"delete", Step::Kind::Delete, '-'},
        {"age", Step::Kind::Age, 'n'},
    };
    std::vector<Step> steps;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto found =
            std::find_if(known.begin(), known.end(), [&](const auto& k) { return std::get<0>(k) == words[i]; });
        if (found == known.end()) return fail_text(fmt::format("{} isn't a step (see --help)", words[i]));
        // Number 0 and empty text unless the argument below sets them.
        Step step{std::get<1>(*found), 0, ""};
        const char argument = std::get<2>(*found);
        const bool has_next = i + 1 < words.size();
        if (argument == 'n' || argument == 'o') {
            const auto number = has_next ? number_word(words[i + 1]) : std::nullopt;
            if (number) {
                step.number = *number;
                ++i;
            } else if (argument == 'n') {
                return fail_text(fmt::format("{} needs a number after it", words[i]));
            } else {
                step.number = step.kind == Step::Kind::Key ? default_key_lines : default_boss_lines;
            }
        } else if (argument == 't') {
            if (!has_next) return fail_text(fmt::format("{} needs a name after it", words[i]));
            const std::string& text = words[++i];
            // Rename, move and archive join this text to a folder, so separators, "." and ".." are
            // refused to keep the result inside that folder.
            if (text.empty() || text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
                text == "." || text == "..") {
                // words[i - 1] is the step word, since i has already moved onto its argument.
                return fail_text(fmt::format("{} takes a plain name, not {}", words[i - 1], text));
            }
            step.text = text;
        }
        steps.push_back(std::move(step));
    }
    // An empty script plays one default key.
    if (steps.empty()) steps.push_back(Step{Step::Kind::Key, default_key_lines, ""});
    return steps;
}

// Reads at most the last 64 KiB and searches it backwards, line by line, for a line whose text
// before the first double space parses as a stamp. A trailing line without a newline is never
// looked at, because the search starts at the last newline.
std::optional<GameMs> last_stamp(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = std::max<std::streamoff>(0, size - 64 * 1024);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.seekg(from);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // The last complete line, then the ones before it.
    std::size_t end = tail.rfind('\n');
    // end > 0 stops when the newline sits at the very start, leaving no line before it.
    while (end != std::string::npos && end > 0) {
        const std::size_t start = tail.rfind('\n', end - 1);
        const std::size_t begin = start == std::string::npos ? 0 : start + 1;
        const std::string_view line(tail.data() + begin, end - begin);
        // Lines without a double space, or whose prefix isn't a stamp, are passed over.
        if (const auto gap = line.find("  "); gap != std::string_view::npos) {
            if (auto stamp = parse_time_stamp(line.substr(0, gap))) return stamp;
        }
        // The tail's first line is the last candidate; when the tail begins mid-file it may be
        // only part of a line.
        if (start == std::string::npos) break;
        end = start;
    }
    return std::nullopt;
}

Replay::Replay(ReplayOptions options)
    : options_(std::move(options)),
      game_(game_options(options_), [this](std::string_view line, GameMs at) { return take(line, at); }) {}

void Replay::say(const std::string& sentence) const {
    if (options_.report) options_.report(sentence);
}

void Replay::stop() {
    {
        // The flag is set under the mutex, so a wait_for between testing its predicate and
        // sleeping can't miss the notify.
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
}

// next_line counts the line about to be added, so max_bytes is never passed: with max_bytes 1000,
// bytes_ 990 and a 20-byte line, the limit is reported. max_lines compares lines already taken;
// max_time measures real time since run began.
bool Replay::limit_reached(std::size_t next_line) const {
    if (options_.max_lines && lines_ >= *options_.max_lines) return true;
    if (options_.max_bytes && bytes_ + next_line > *options_.max_bytes) return true;
    return options_.max_time && std::chrono::steady_clock::now() - real_start_ >= *options_.max_time;
}

bool Replay::wait_for(GameMs at) {
    // At speed 0 nothing is paced; only a stop is reported.
    if (options_.speed <= 0) return !stopped_;
    const auto game_elapsed = std::chrono::duration<double, std::milli>(double(at - game_start_) / options_.speed);
    const auto due = real_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(game_elapsed);
    std::unique_lock lock(mutex_);
    // Wakes early when stop() notifies; the predicate also guards against spurious wake-ups.
    stopping_.wait_until(lock, due, [&] { return stopped_.load(); });
    return !stopped_;
}

Status Replay::write_burst() {
    if (burst_.empty()) return {};
    std::string bytes;
    // burst_ is swapped out before the write, so it is empty afterwards even when the write fails
    // and those bytes are lost.
    bytes.swap(burst_);
    if (!file_) return fail_text("no log is open");
    auto written = file_->write(bytes);
    if (!written) return fail_text(fmt::format("writing {}: {}", path_text(path_), written.error().text));
    if (options_.progress) {
        const auto now = std::chrono::steady_clock::now();
        // Progress is reported after the first write, then at most once per progress_every of real
        // time.
        if (!last_progress_ || now - *last_progress_ >= options_.progress_every) {
            options_.progress(path_);
            last_progress_ = now;
        }
    }
    return {};
}

bool Replay::take(std::string_view line, GameMs at) {
    // Once stopped, limited or failed, every further line is refused without being counted.
    if (stopped_ || limited_ || !failure_) return false;
    if (limit_reached(line.size())) {
        limited_ = true;
        return false;
    }
    // The game gathers lines and writes them every so often, in one go, on
    // time whether or not more follow.
    if (options_.speed > 0) {
        // A line stamped at or past the due time first waits for real time to reach that moment,
        // then writes what was gathered; the new line then opens the next burst.
        if (!burst_.empty() && at >= burst_due_) {
            if (!wait_for(burst_due_)) return false;
            if (failure_ = write_burst(); !failure_) return false;
        }
        // The first line of a burst sets when it falls due: with 250 ms bursts, a line at 10000
        // makes the burst due at 10250.
        if (burst_.empty()) burst_due_ = at + options_.burst.count();
    } else if (burst_.size() >= fast_burst) {
        if (failure_ = write_burst(); !failure_) return false;
    }
    burst_ += line;
    ++lines_;
    bytes_ += line.size();
    return true;
}

Status Replay::open_log() {
    // On success emplace destroys any AppendFile already held in file_, so the replay writes into
    // one file at a time.
    auto file = platform::AppendFile::open(path_);
    if (!file) return fail_text(fmt::format("opening {}: {}", path_text(path_), file.error().text));
    file_.emplace(std::move(file.value()));
    return {};
}

Status Replay::new_log() {
    // Pending lines go to the old log before switching.
    if (auto written = write_burst(); !written) return written;
    // The name comes from the time the game starts the log; it never takes an existing one.
    std::filesystem::path path = options_.logs_folder / log_file_name(game_.now());
    // Each clash moves the game clock a second on, so the stamped name changes; game time passes
    // here, not real time.
    while (std::filesystem::exists(path)) {
        game_.idle(1000);
        path = options_.logs_folder / log_file_name(game_.now());
    }
    path_ = path;
    if (auto opened = open_log(); !opened) return opened;
    say("writing " + path_text(path_));
    game_.log_start();
    // The game's lines reach the file only through take, which records write errors in failure_,
    // so this reports whether the header could be written.
    return failure_;
}

Status Replay::play(const Step& step) {
    using Kind = Step::Kind;
    // Shared by rename, move and archive: flushes, refuses to overwrite an existing target,
    // creates its folder, renames, and then follows the file, so path_ becomes the target while
    // file_ keeps writing into the same open file.
    const auto moved_to = [&](const std::filesystem::path& target, std::string_view verb) -> Status {
        if (auto written = write_burst(); !written) return written;
        std::error_code error;
        if (std::filesystem::exists(target, error)) {
            return fail_text(fmt::format("can't {} {}: {} exists", verb, path_text(path_), path_text(target)));
        }
        std::filesystem::create_directories(target.parent_path(), error);
        std::filesystem::rename(path_, target, error);
        if (error) return fail_text(fmt::format("can't {} {}: {}", verb, path_text(path_), error.message()));
        say(fmt::format("{} {} to {}", verb == "rename" ? "renamed" : "moved", path_text(path_), path_text(target)));
        path_ = target;
        return {};
    };
    // The bytes step counts from here, so "bytes N" means N more bytes than before the step.
    const std::uint64_t start_bytes = bytes_;
    switch (step.kind) {
        case Kind::Key:
            game_.key(step.number);
            break;
        case Kind::Boss:
            game_.boss(step.number);
            break;
        case Kind::Lines: {
            // A target count, because lines_ grows in take while the fight runs.
            const std::uint64_t until = lines_ + step.number;
            game_.combat([&] { return lines_ < until; });
            break;
        }
        case Kind::Seconds: {
            const GameMs until = game_.now() + GameMs(step.number) * 1000;
            game_.combat([&] { return game_.now() < until; });
            break;
        }
        case Kind::Bytes:
            game_.combat([&] { return bytes_ - start_bytes < step.number; });
            break;
        case Kind::Idle:
            // Writes what is pending, moves game time on, then waits in real time for it, so at
            // speed 1 "idle 30" takes about 30 real seconds.
            if (auto written = write_burst(); !written) return written;
            game_.idle(GameMs(step.number) * 1000);
            wait_for(game_.now());
            break;
        case Kind::New:
            return new_log();
        case Kind::Truncate: {
            if (auto written = write_burst(); !written) return written;
            std::error_code error;
            // Only the file's length changes; file_ stays open, and the header the game writes
            // next goes into it.
            std::filesystem::resize_file(path_, 0, error);
            if (error) return fail_text(fmt::format("can't empty {}: {}", path_text(path_), error.message()));
            say("started " + path_text(path_) + " over");
            game_.log_start();
            break;
        }
        case Kind::Rename:
            // Rename keeps the log's folder; move and archive go into a folder under logs_folder.
            return moved_to(path_.parent_path() / utf8_path(step.text), "rename");
        case Kind::Move:
            return moved_to(options_.logs_folder / utf8_path(step.text) / path_.filename(), "move");
        case Kind::Archive:
            return moved_to(
                options_.logs_folder / utf8_path(step.text) / utf8_path("Archive-" + path_text(path_.filename())),
                "move");
        case Kind::Delete: {
            if (auto written = write_burst(); !written) return written;
            std::error_code error;
            // The file is removed while file_ stays open, and the game goes on writing into that
            // handle.
            std::filesystem::remove(path_, error);
            if (error) return fail_text(fmt::format("can't delete {}: {}", path_text(path_), error.message()));
            say("deleted " + path_text(path_));
            break;
        }
        case Kind::Age: {
            if (auto written = write_burst(); !written) return written;
            std::error_code error;
            // Counted back from the file clock's present time, not from the file's own last-write
            // time.
            const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(step.number);
            std::filesystem::last_write_time(path_, when, error);
            if (error) return fail_text(fmt::format("can't age {}: {}", path_text(path_), error.message()));
            say(fmt::format("set {} as last written {} hours ago", path_text(path_), step.number));
            break;
        }
    }
    // A combat step can end early because take refused a line; failure_ tells whether a write
    // failed meanwhile.
    return failure_;
}

Status Replay::run(const std::vector<Step>& steps) {
    // These two anchor pacing: wait_for maps game time after game_start_ onto real time after
    // real_start_.
    real_start_ = std::chrono::steady_clock::now();
    game_start_ = game_.now();
    try {
        if (options_.carry_on_in) {
            path_ = *options_.carry_on_in;
            // Carrying on needs an existing regular file; it is never created here.
            if (!std::filesystem::is_regular_file(path_)) {
                return fail_text(fmt::format("{} isn't a log to carry on in", path_text(path_)));
            }
            if (auto opened = open_log(); !opened) return opened;
            say("carrying on in " + path_text(path_));
        } else if (auto started = new_log(); !started) {
            return started;
        }
        // With loop the whole script repeats until stopped or a limit is hit; limit_reached(0)
        // catches a line or time limit already met before another pass starts.
        do {
            for (const Step& step : steps) {
                if (auto played = play(step); !played) return played;
                if (stopped_ || limited_) break;
            }
        } while (options_.loop && !stopped_ && !limited_ && !limit_reached(0));
        // The last partial burst is written without waiting for its due time.
        if (auto written = write_burst(); !written) return written;
    } catch (const std::filesystem::filesystem_error& error) {
        return fail_text(error.what());
    }
    // Progress is reported once more at the end, however recent the last report was.
    if (options_.progress) options_.progress(path_);
    say(fmt::format("{}: {} lines, {} bytes written", path_text(path_), lines_, bytes_));
    return {};
}

}  // namespace corvane::replay
