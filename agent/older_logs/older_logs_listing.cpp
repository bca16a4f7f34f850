/*
 * Builds the list of older logs the window shows. It walks the logs folder, then each recognised
 * archive folder inside it in path order, then adds the chosen files that weren't already found.
 * It reads two records from the settings folder: what went up live, and what went up as older
 * logs. Each entry gets a state, but lately written logs are settled only after every entry has
 * been seen. Then the list is sorted newest first, and after that gzip copies of a listed plain
 * log are marked, so that step depends on the sort.
 */
#include "agent/older_logs/older_logs_listing.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/older_logs/backfill_files.h"
#include "agent/upload/names_file.h"
#include "platform/file_facts.h"

namespace corvane {

namespace {

// A path and where it was found, before any file details are read.
struct Found {
    std::filesystem::path path;
    LogSource source;
};

// Matching ignores case, so "WarcraftLogsArchive" and "warcraftlogsarchive" both give
// WarcraftLogsArchive; any other folder name gives none and the folder is skipped.
std::optional<LogSource> archive_source(const std::string& folder_name) {
    const std::string lower = to_lower_ascii(folder_name);
    if (lower == "raideriologsarchive") return LogSource::RaiderIoArchive;
    if (lower == "warcraftlogsarchive") return LogSource::WarcraftLogsArchive;
    if (lower == "corvane archive") return LogSource::OwnArchive;
    return std::nullopt;
}

// A failed type check counts as not a regular file; only regular files whose name classifies as a
// log class are taken.
bool is_log_file(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error) && is_log_class(classify_log_name(path_text(entry.path().filename())));
}

// The folder's log files; an archive folder's subfolders are not read.
void collect(const std::filesystem::path& folder, LogSource source, std::vector<Found>& found,
             std::vector<Found>* archives) {
    std::error_code error;
    // An unreadable folder adds nothing; an error partway through stops the walk but keeps what
    // was found so far.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const auto& entry = *it;
        std::error_code kind_error;
        // Inside an archive, archives is null, so a subfolder falls through to is_log_file, which
        // rejects it as not a regular file; nested folders are never entered.
        if (archives && entry.is_directory(kind_error)) {
            if (auto archive = archive_source(path_text(entry.path().filename()))) {
                archives->push_back({entry.path(), *archive});
            }
        } else if (is_log_file(entry)) {
            found.push_back({entry.path(), source});
        }
    }
}

// When canonical fails, for example on a missing file, the path as given is kept, so a chosen file
// is still listed.
std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

// Decided by the name alone; the file is not opened.
bool is_gzip(const OlderLog& log) { return classify_log_name(log.name) == LogNameClass::Gzip; }

}  // namespace

std::string source_text(LogSource source) {
    switch (source) {
        case LogSource::LogsFolder:
            return "logs folder";
        case LogSource::RaiderIoArchive:
            return "RaiderIOLogsArchive";
        case LogSource::WarcraftLogsArchive:
            return "warcraftlogsarchive";
        case LogSource::OwnArchive:
            return "Corvane archive";
        case LogSource::Chosen:
            return "added";
    }
    return "";
}

// Both uploaded kinds share one label.
std::string state_label(const OlderLogState& state) {
    switch (state.kind) {
        case OlderLogStateKind::CanGo:
            return "";
        case OlderLogStateKind::UploadedLive:
        case OlderLogStateKind::UploadedOlder:
            return "Already uploaded";
        case OlderLogStateKind::GameWriting:
            return "The game is writing it (it goes up live)";
        case OlderLogStateKind::CopyListedAbove:
            return "A copy of a log listed above";
        case OlderLogStateKind::NotACombatLog:
            return "Not a combat log";
        case OlderLogStateKind::BakCopy:
            return "A .bak copy";
        case OlderLogStateKind::Unreadable:
            return "Couldn't be read";
    }
    return "";
}

std::vector<OlderLog> list_older_logs(const std::optional<std::filesystem::path>& logs_folder,
                                      const std::vector<std::filesystem::path>& extra_files,
                                      const std::optional<std::filesystem::path>& config_folder, WallTime now) {
    std::vector<Found> found;
    if (logs_folder) {
        std::vector<Found> archives;
        collect(*logs_folder, LogSource::LogsFolder, found, &archives);
        // Archives are read in a fixed order, whatever order the directory gave them in.
        std::sort(archives.begin(), archives.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
        for (const auto& archive : archives) collect(archive.path, archive.source, found, nullptr);
    }
    std::set<std::filesystem::path> listed;
    // listed keeps a chosen file from being added twice: it is skipped when its canonical path
    // equals a collected path or an earlier chosen one. Collected paths are compared as collect
    // produced them.
    for (const auto& entry : found) listed.insert(entry.path);
    for (const auto& extra : extra_files) {
        auto path = canonical_or_same(extra);
        if (listed.insert(path).second) found.push_back({std::move(path), LogSource::Chosen});
    }

    // Keys and sizes that went up whole, live or as older logs; an unreadable file counts as empty.
    std::set<std::pair<std::string, std::uint64_t>> stored_live;
    std::vector<BackfilledLog> backfilled;
    if (config_folder) {
        if (auto names = read_names_file(names_file_path(*config_folder))) {
            for (const auto& named : names->uploads) {
                // Only uploads with a stored size count, as a key and size pair.
                if (named.stored) stored_live.insert({named.file, *named.stored});
            }
        }
        // A missing or unreadable record leaves backfilled empty.
        if (auto done = read_backfilled(backfilled_path(*config_folder))) backfilled = std::move(done.value());
    }

    std::vector<OlderLog> logs;
    logs.reserve(found.size());
    // Logs written lately, one of which the game may be writing.
    std::vector<std::size_t> lately_written;
    for (const auto& entry : found) {
        OlderLog log;
        log.path = entry.path;
        log.name = path_text(entry.path.filename());
        log.source = entry.source;
        const LogNameClass name_class = classify_log_name(log.name);
        // When file details can't be read, size stays 0 and there is no key, so only a path match
        // against backfilled can apply.
        const auto facts = platform::file_facts(entry.path);
        std::optional<std::string> key;
        if (facts) {
            log.size = facts->size;
            // Only plain-named logs with a creation time get a key; other logs can match
            // backfilled records by path alone.
            if (name_class == LogNameClass::Plain && facts->created)
                key = key_text(log_key(facts->identity, *facts->created));
        }
        // The time comes from the name, with the modified time offered when the details were read.
        const LogTime time = log_time(log.name, facts ? std::optional<WallTime>(facts->modified) : std::nullopt);
        log.time = time.seconds;
        log.date = time.date;

        // A backfilled record matches when its bytes equal the size, and then both keys agree; if
        // either key is missing, the path texts must agree instead. For example, a record of 5000
        // bytes with no key matches a 5000-byte file at the same path.
        const auto older_match = [&] {
            return std::any_of(backfilled.begin(), backfilled.end(), [&](const BackfilledLog& done) {
                if (done.bytes != log.size) return false;
                if (done.key && key) return *done.key == *key;
                return done.path == path_text(log.path);
            });
        };
        // Needs a key and the exact stored size, so a log that grew after its live upload doesn't
        // match.
        const bool live_match = key && stored_live.contains({*key, log.size});
        // The first test that holds decides, so a .bak file that also can't be read shows as
        // BakCopy.
        if (name_class == LogNameClass::Bak) {
            log.state.kind = OlderLogStateKind::BakCopy;
        } else if (!is_log_class(name_class)) {
            log.state.kind = OlderLogStateKind::NotACombatLog;
        } else if (!facts) {
            log.state = {OlderLogStateKind::Unreadable, {}, facts.error().text};
        } else if (older_match()) {
            log.state.kind = live_match ? OlderLogStateKind::UploadedLive : OlderLogStateKind::UploadedOlder;
        } else if (live_match) {
            log.state.kind = OlderLogStateKind::UploadedLive;
        } else if (name_class == LogNameClass::Plain &&
                   (facts->modified > now || now - facts->modified < game_writing_window)) {
            // A modified time in the future also counts as recent. These logs stay CanGo here
            // until every entry has been seen.
            lately_written.push_back(logs.size());
        }
        logs.push_back(std::move(log));
    }
    // The game writes the newest of them: one copied in lately under an
    // older log's name isn't the game's, and can go up.
    std::optional<std::int64_t> newest_named;
    // newest_named becomes the greatest name time among the lately written logs whose name has
    // one; value_or seeds it on the first.
    for (const auto index : lately_written) {
        if (const auto named = time_from_name(logs[index].name)) {
            newest_named = std::max(newest_named.value_or(named->seconds), named->seconds);
        }
    }
    // With no name time at all, every lately written log is taken as the game's. Otherwise only
    // those not named_well_before the newest are, so one named days earlier stays CanGo.
    for (const auto index : lately_written) {
        if (!newest_named || !named_well_before(logs[index].name, *newest_named)) {
            logs[index].state.kind = OlderLogStateKind::GameWriting;
        }
    }

    // Newest first. On equal times the non-gzip log comes before the gzip one, then path order
    // decides, so the order is total.
    std::sort(logs.begin(), logs.end(), [](const OlderLog& a, const OlderLog& b) {
        if (a.time != b.time) return a.time > b.time;
        if (is_gzip(a) != is_gzip(b)) return !is_gzip(a);
        return a.path < b.path;
    });

    // try_emplace keeps the first plain log for each lower-cased name, which after the sort is the
    // newest.
    std::map<std::string, std::filesystem::path> plain_names;
    for (const auto& log : logs) {
        if (classify_log_name(log.name) == LogNameClass::Plain)
            plain_names.try_emplace(to_lower_ascii(log.name), log.path);
    }
    for (auto& log : logs) {
        // Only gzip logs still free to go are checked, and one whose name without the gzip ending
        // matches a listed plain log points at that log's path.
        if (!log.can_go() || !is_gzip(log)) continue;
        const auto plain = plain_names.find(to_lower_ascii(without_gz(log.name)));
        if (plain != plain_names.end()) log.state = {OlderLogStateKind::CopyListedAbove, plain->second, {}};
    }
    return logs;
}

}  // namespace corvane
