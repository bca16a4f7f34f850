/*
 * Lists a logs folder's combat logs with their file facts, then picks those an archive pass may
 * move. A log written within the playing window, or dated ahead of now, marks the folder as
 * playing and yields no candidates. Otherwise a log is kept only if it is not the newest by write
 * or creation time, not WoWCombatLog.txt, not empty, old enough, not the followed log, and matches
 * a (key, size) the live upload stored whole. Candidates come back oldest write first, with ties
 * broken by path.
 */
#include "agent/archive/archive_candidates.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/logs/log_listing.h"
#include "platform/file_facts.h"

namespace corvane {

namespace {

// A listed log with its creation time kept apart, since both the newest check and the key need it.
struct Seen {
    ArchiveCandidate facts;
    std::optional<WallTime> created;
    bool has_key = false;
};

// A stamp later than now is never old enough, so a file dated ahead of the clock doesn't pass.
bool old_enough(WallTime now, WallTime stamp, Duration age) { return stamp <= now && now - stamp >= age; }

}  // namespace

Duration minimum_age_of_minutes(std::uint64_t minutes) {
    // The largest whole number of minutes Duration holds; at or above it the age saturates instead
    // of overflowing the conversion.
    constexpr auto most = std::chrono::duration_cast<std::chrono::minutes>(Duration::max()).count();
    if (minutes >= static_cast<std::uint64_t>(most)) return Duration::max();
    return std::chrono::minutes(static_cast<std::int64_t>(minutes));
}

Result<ArchiveCandidate, platform::FileError> candidate_facts(const std::filesystem::path& log) {
    auto facts = platform::file_facts(log);
    if (!facts) return fail(facts.error());
    if (!facts->is_file) return fail(platform::FileError{platform::FileError::Kind::Other, "it isn't a file"});
    ArchiveCandidate candidate{log, facts->size, facts->modified, 0};
    // Without a creation time a log has no key, and no entry of uploads.json can be it.
    if (facts->created) candidate.key = log_key(facts->identity, *facts->created);
    return candidate;
}

Result<FolderLook> look_for_candidates(const std::filesystem::path& logs_folder, const NamesFile& names,
                                       const CandidateRules& rules, WallTime now) {
    std::error_code error;
    std::filesystem::directory_iterator entries(logs_folder, error);
    const auto folder_error = [&](const std::error_code& e) {
        return fail_text(fmt::format("reading the logs folder {}: {}", path_text(logs_folder), e.message()));
    };
    if (error) return folder_error(error);

    std::vector<Seen> logs;
    // increment with an error_code ends the loop on a failure without throwing; the error is
    // checked after the loop.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto path = entries->path();
        if (!is_combat_log_name(path.filename())) continue;
        auto facts = platform::file_facts(path);
        if (!facts) {
            if (facts.error().gone()) continue;  // went while the folder was read
            return fail_text(fmt::format("reading {}: {}", path_text(path), facts.error().text));
        }
        if (!facts->is_file) continue;
        Seen seen{{path, facts->size, facts->modified, 0}, facts->created, facts->created.has_value()};
        if (facts->created) seen.facts.key = log_key(facts->identity, *facts->created);
        logs.push_back(std::move(seen));
    }
    if (error) return folder_error(error);

    FolderLook look;
    for (const Seen& log : logs) {
        if (!old_enough(now, log.facts.modified, rules.playing_window)) look.playing = true;
    }
    if (look.playing || logs.empty()) return look;

    // logs is non-empty here, so front() is valid as the starting maximum.
    WallTime newest_write = logs.front().facts.modified;
    std::optional<WallTime> newest_creation;
    for (const Seen& log : logs) {
        newest_write = std::max(newest_write, log.facts.modified);
        if (log.created && (!newest_creation || *log.created > *newest_creation)) newest_creation = log.created;
    }
    std::set<std::pair<std::string, std::uint64_t>> whole;  // (key, size) the live upload stored whole
    for (const Named& named : names.uploads) {
        if (named.stored) whole.emplace(named.file, *named.stored);
    }

    for (const Seen& log : logs) {
        const ArchiveCandidate& c = log.facts;
        // Ties count: every log sharing the newest write time, or the newest creation time, is
        // skipped.
        const bool newest = c.modified == newest_write || (log.created && log.created == newest_creation);
        if (newest || to_lower_ascii(path_text(c.path.filename())) == "wowcombatlog.txt" || c.size == 0) continue;
        if (!old_enough(now, c.modified, rules.minimum_age)) continue;
        if (rules.followed && rules.followed->filename() == c.path.filename()) continue;
        // The key is matched as text together with the stored size, so a log that grew after its
        // whole upload doesn't match.
        if (!log.has_key || !whole.contains({key_text(c.key), c.size})) continue;
        look.candidates.push_back(c);
    }
    std::sort(look.candidates.begin(), look.candidates.end(), [](const auto& a, const auto& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    return look;
}

}  // namespace corvane
