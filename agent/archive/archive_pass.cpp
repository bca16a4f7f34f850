/*
 * Runs one archive pass over a logs folder and records what happened in a PassOutcome. It reads
 * the uploads names file, then asks look_for_candidates which logs may move. A failure of either
 * ends the pass with an error, and a report of play ends it quietly. Before touching files it
 * takes the lock file in the archive folder and then this process's own claim on the folder, which
 * a scope guard gives back on every later return. It then deletes stale partials and markers and
 * works through the candidates in order, each going either straight to removal or through
 * archive_log.
 */
#include "agent/archive/archive_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>
#include <variant>

#include "agent/archive/archive_candidates.h"
#include "agent/base/text.h"
#include "agent/upload/names_file.h"
#include "platform/file_facts.h"
#include "platform/file_lock.h"

namespace corvane {

namespace {

// The logs folders this process is archiving: the lock file alone would let
// two passes of one process in on some systems.
class FoldersInWork {
public:
    // The set's insert both tests and claims under one lock, so two threads can't both get true
    // for the same folder.
    bool take(const std::filesystem::path& folder) {
        std::lock_guard lock(mutex_);
        return folders_.insert(folder).second;
    }
    void give_back(const std::filesystem::path& folder) {
        std::lock_guard lock(mutex_);
        folders_.erase(folder);
    }

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> folders_;
};

FoldersInWork& folders_in_work() {
    // A function-local static: one set for every pass in the process, built once on first use.
    static FoldersInWork folders;
    return folders;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_marker_name(const std::string& name) {
    return name.starts_with("WoWCombatLog") && name.ends_with(".txt.removing");
}

// Removes the files in folder whose names pass the test, that are plain
// files and were last written at least leftover_age ago.
void remove_leftovers(const std::filesystem::path& folder, bool (*is_leftover)(const std::string&), WallTime now,
                      std::vector<std::filesystem::path>& removed) {
    std::error_code error;
    // The error_code overloads mean an unreadable folder or a failed step just ends the loop,
    // keeping whatever was removed so far.
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const auto path = entries->path();
        const auto name = path_utf8(path.filename());
        if (!name || !is_leftover(*name)) continue;
        auto facts = platform::file_facts(path);
        // Skips anything not a plain file, anything dated after now, and anything younger than
        // leftover_age: with 600 s, a file written 599 s ago stays and one written 601 s ago goes.
        if (!facts || !facts->is_file || facts->modified > now || now - facts->modified < leftover_age) continue;
        // A marker is an empty file; one with content is somebody else's.
        if (is_marker_name(*name) && facts->size != 0) continue;
        std::error_code removal;
        if (std::filesystem::remove(path, removal)) removed.push_back(path);
    }
}

}  // namespace

std::filesystem::path archive_folder_of(const std::filesystem::path& logs_folder) {
    return logs_folder / archive_folder_name;
}

bool is_partial_archive_name(const std::string& name) {
    // For "WoWCombatLog-1.txt.gz.123-4.partial", dropping the 8 characters of ".partial" leaves a
    // stem whose last dot splits off "123-4". The part before it ends in ".gz", and both sides of
    // the first dash are digits, so it matches. "12-3-4" fails, since "3-4" isn't all digits.
    if (!name.starts_with("WoWCombatLog") || !name.ends_with(".partial")) return false;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 8);
    const auto dot = stem.rfind('.');
    if (dot == std::string_view::npos || !stem.substr(0, dot).ends_with(".gz")) return false;
    const std::string_view numbers = stem.substr(dot + 1);
    const auto dash = numbers.find('-');
    return dash != std::string_view::npos && all_digits(numbers.substr(0, dash)) &&
           all_digits(numbers.substr(dash + 1));
}

PassOutcome run_archive_pass(const PassInput& input) {
    PassOutcome outcome;
    // Starting from the earlier list means every early return hands it back unchanged.
    outcome.waiting = input.waiting;
    const WallTime now = input.clock.wall();

    NamesFile names;
    if (auto read = read_names_file(input.uploads_file)) {
        names = std::move(read.value());
    } else {
        // Nothing can be told to have gone up whole: nothing moves until the file is sound again.
        outcome.error = read.error().text;
        return outcome;
    }
    auto look = look_for_candidates(input.logs_folder, names,
                                    {input.minimum_age, input.playing_window, input.followed}, now);
    // Play ends the pass with looked still false, so the worker keeps its failure counts as they
    // were.
    if (look && look->playing) return outcome;
    if (!look) {
        outcome.error = look.error().text;
        outcome.error_path = input.logs_folder;
        return outcome;
    }
    outcome.looked = true;
    const auto archive_folder = archive_folder_of(input.logs_folder);
    std::error_code error;
    // Nothing to move and no archive folder means nothing to clean or remove, so the waiting list
    // is dropped without making the folder. An error from exists counts as absent.
    if (look->candidates.empty() && !std::filesystem::exists(archive_folder, error)) {
        outcome.waiting.clear();
        return outcome;
    }

    const auto lock_path = archive_folder / archive_lock_name;
    std::filesystem::create_directories(archive_folder, error);
    if (error) {
        outcome.error = fmt::format("making or locking {}: {}", path_text(archive_folder), error.message());
        outcome.error_path = input.logs_folder;
        return outcome;
    }
    auto attempt = platform::try_lock_file(lock_path);
    // Another holder is reported as busy, not as an error, so it adds to no failure count.
    if (std::holds_alternative<platform::LockHeldByAnother>(attempt)) {
        outcome.busy = true;
        return outcome;
    }
    if (const auto* failed = std::get_if<Error>(&attempt)) {
        outcome.error = fmt::format("making or locking {}: {}", path_text(lock_path), failed->text);
        outcome.error_path = input.logs_folder;
        return outcome;
    }
    const auto in_work = std::filesystem::weakly_canonical(input.logs_folder, error);
    if (!folders_in_work().take(in_work)) {
        outcome.busy = true;
        return outcome;
    }
    // The destructor gives the folder back on every return below, including one by an exception.
    const struct GiveBack {
        const std::filesystem::path& folder;
        ~GiveBack() { folders_in_work().give_back(folder); }
    } give_back{in_work};

    // Runs only once both claims are held, so no other pass on this folder is under way while
    // leftovers are judged by age.
    remove_leftovers(archive_folder, is_partial_archive_name, now, outcome.leftovers_removed);
    remove_leftovers(input.logs_folder, is_marker_name, now, outcome.leftovers_removed);

    const ArchiveJob job{archive_folder, input.quitting, input.observe};
    WaitingLogs still_waiting;
    for (const ArchiveCandidate& log : look->candidates) {
        // Candidates left after quitting is set are still recorded, so the outcome lists every
        // candidate in order.
        if (input.quitting.load()) {
            outcome.logs.push_back(archive_outcome::Quitting{log.path});
            continue;
        }
        const auto waiting = input.waiting.find(log.path);
        // A waiting entry is used only while the log's size, modified time and key all still match
        // and its archive's facts can be read. Any mismatch sends the log through archive_log
        // again.
        const bool straight_to_removal =
            waiting != input.waiting.end() && waiting->second.size == log.size &&
            waiting->second.modified == log.modified && waiting->second.key == log.key &&
            platform::file_facts(waiting->second.archive).ok();
        LogOutcome result = straight_to_removal ? remove_archived_log(job, log, waiting->second.archive)
                                                : archive_log(job, log);
        if (const auto* not_removed = std::get_if<archive_outcome::NotRemoved>(&result)) {
            // Only NotRemoved results carry forward, so any other result drops the log from the
            // waiting list.
            still_waiting[log.path] = {not_removed->archive, log.size, log.modified, log.key};
        }
        outcome.logs.push_back(std::move(result));
    }
    outcome.waiting = std::move(still_waiting);
    return outcome;
}

}  // namespace corvane
