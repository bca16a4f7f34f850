/*
 * Turns the paths a player chose into an ordered list of logs to send, plus a list of what was
 * left out and why. plan_older_logs first sorts each chosen path into collected files, folders to
 * walk, missing paths or rejections. Each collected file is then resolved to its canonical path,
 * deduplicated and checked by test_file; a missing path may be replaced by a moved copy that
 * find_moved_log finds. Finally the plan is sorted by play time and upload names are made unique.
 * Sizes stored in the names file feed the already-uploaded check.
 */
#include "agent/older_logs/backfill_plan.h"

#include <algorithm>
#include <array>
#include <set>
#include <system_error>
#include <utility>

#include "agent/base/text.h"
#include "agent/logs/log_key.h"
#include "agent/logs/log_reader.h"
#include "agent/upload/names_file.h"
#include "agent/upload/upload_names.h"
#include "platform/file_facts.h"

namespace corvane {

namespace {

// Bytes read to find the first line; a longer first line is cut at this length.
constexpr std::size_t first_line_limit = 4096;
// A chosen folder is walked at depth 0, so folders up to this many levels below it are looked
// through and deeper ones are ignored without a note.
constexpr int deepest_walk = 8;

struct Walk {
    std::vector<std::filesystem::path> collected;
    std::vector<PassedOver> passed_over;
};

PassedOver passed(const std::filesystem::path& path, PassOverKind kind, std::string detail = {}) {
    return PassedOver{path, PassOverReason{kind, std::move(detail)}};
}

// Entries are listed first and sorted, so the collected order doesn't depend on the file system's
// listing order. A listing error drops the whole folder: it is reported as Unreadable for a chosen
// folder (depth 0) and as UnreadableFolder for one found while walking. Entries whose facts can't
// be read, and non-log files other than .bak copies, are skipped without a note.
void walk(const std::filesystem::path& folder, int depth, Walk& out) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) entries.push_back(it->path());
    if (error) {
        out.passed_over.push_back(
            passed(folder, depth > 0 ? PassOverKind::UnreadableFolder : PassOverKind::Unreadable, error.message()));
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        const auto facts = platform::file_facts(entry);
        if (!facts) continue;
        const std::string name = path_text(entry.filename());
        if (facts->is_file) {
            const LogNameClass name_class = classify_log_name(name);
            if (is_log_class(name_class)) {
                out.collected.push_back(entry);
            } else if (name_class == LogNameClass::Bak) {
                out.passed_over.push_back(passed(entry, PassOverKind::BakCopy));
            }
        } else if (facts->is_folder) {
            // The match ignores ASCII case, so "MODIFIED" and "Modified" are both passed over
            // together with everything inside them.
            if (to_lower_ascii(name) == "modified") {
                out.passed_over.push_back(passed(entry, PassOverKind::ModifiedFolder));
            } else if (depth < deepest_walk) {
                walk(entry, depth + 1, out);
            }
        }
    }
}

// If the path can't be resolved, it is kept as given, so the file is still tested and reported
// under that path.
std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

// Builds (file, stored size) pairs from the names-file entries that have a stored size. With no
// config folder or an unreadable names file the set is empty, and no log counts as already
// uploaded.
std::set<std::pair<std::string, std::uint64_t>> stored_whole(const std::optional<std::filesystem::path>& folder) {
    std::set<std::pair<std::string, std::uint64_t>> pairs;
    if (!folder) return pairs;
    auto names = read_names_file(names_file_path(*folder));
    if (!names) return pairs;
    for (const auto& named : names->uploads) {
        if (named.stored) pairs.insert({named.file, *named.stored});
    }
    return pairs;
}

// Tests one collected file; a planned log, or the reason it was passed over.
std::variant<PlannedLog, PassOverReason> test_file(const std::filesystem::path& path, const PlanOptions& options,
                                                   const std::set<std::pair<std::string, std::uint64_t>>& live) {
    const auto facts = platform::file_facts(path);
    if (!facts) return PassOverReason{PassOverKind::Unreadable, facts.error().text};
    const std::string file_name = path_text(path.filename());
    const bool gzip = classify_log_name(file_name) == LogNameClass::Gzip;
    const LogTime time = log_time(file_name, facts->modified);
    // The date comes from log_time, using the file name and the modification time; the earliest
    // date becomes the detail.
    if (options.earliest && time.date < *options.earliest) {
        return PassOverReason{PassOverKind::BeforeDate, date_text(*options.earliest)};
    }
    // Only plain-text logs with a creation time are matched, by key text and current size, so a
    // log that grew after it was stored whole no longer matches.
    if (!gzip && facts->created &&
        live.contains({key_text(log_key(facts->identity, *facts->created)), facts->size})) {
        return PassOverReason{PassOverKind::AlreadyUploaded, {}};
    }
    // A modification time in the future also counts as recent. With the default 300 s window, a
    // log last written 299 s ago is passed over and one written 300 s ago is not.
    if (!gzip && (facts->modified > options.now || options.now - facts->modified < options.recent_window)) {
        return PassOverReason{PassOverKind::RecentlyWritten, {}};
    }
    auto line = read_first_line(path, gzip);
    if (!line) return PassOverReason{PassOverKind::Unreadable, line.error().text};
    if (!is_version_line(*line)) return PassOverReason{PassOverKind::NoVersionLine, {}};
    // name and upload_name both start as the name without ".gz"; plan_older_logs may change
    // upload_name later to avoid a clash.
    const std::string name = gzip ? without_gz(file_name) : file_name;
    return PlannedLog{path, name, name, facts->size, time.seconds, time.date, gzip, planned_log_state::Waiting{}};
}

}  // namespace

// Keeps reading until the buffer is full or a read returns 0 bytes, because one read may return
// fewer bytes than asked. With no line feed, find returns npos and substr keeps every byte read.
// The three-byte byte-order mark is removed after the line is cut.
Result<std::string> read_first_line(const std::filesystem::path& path, bool gzip) {
    auto reader = LogReader::open(path, gzip);
    if (!reader) return fail_text(reader.error().text);
    std::array<char, first_line_limit> start{};
    std::size_t have = 0;
    while (have < start.size()) {
        auto read = reader->read(start.data() + have, start.size() - have);
        if (!read) return fail(read.error());
        if (*read == 0) break;
        have += *read;
    }
    std::string_view head(start.data(), have);
    head = head.substr(0, head.find('\n'));
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    return std::string(head);
}

// Only the first run of two spaces is checked: "x  COMBAT_LOG_VERSION,1" passes, while a line with
// no double space, or whose first double space is followed by anything else, fails.
bool is_version_line(std::string_view line) {
    const auto spaces = line.find("  ");
    return spaces != std::string_view::npos && line.substr(spaces + 2).starts_with("COMBAT_LOG_VERSION,");
}

// Looks one level down from the folder the path was in: each subfolder gives two candidates, the
// original name and "Archive-" plus that name. Candidates are sorted so the first match doesn't
// depend on listing order. When the size is known, a candidate of another size is skipped. A
// listing error ends collection, and only the candidates gathered so far are searched.
std::optional<std::filesystem::path> find_moved_log(const std::filesystem::path& path,
                                                    std::optional<std::uint64_t> size) {
    const std::string name = path_text(path.filename());
    std::error_code error;
    std::vector<std::filesystem::path> candidates;
    std::filesystem::directory_iterator folders(path.parent_path(), error);
    for (; !error && folders != std::filesystem::directory_iterator(); folders.increment(error)) {
        std::error_code kind_error;
        if (!folders->is_directory(kind_error)) continue;
        for (const auto& candidate : {folders->path() / path.filename(), folders->path() / utf8_path("Archive-" + name)}) {
            candidates.push_back(candidate);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        const auto facts = platform::file_facts(candidate);
        if (facts && facts->is_file && (!size || facts->size == *size)) return candidate;
    }
    return std::nullopt;
}

Plan plan_older_logs(const std::vector<std::filesystem::path>& paths, const PlanOptions& options) {
    Plan out;
    Walk walked;
    std::vector<std::filesystem::path> missing;
    for (const auto& path : paths) {
        const auto facts = platform::file_facts(path);
        if (!facts) {
            // A path is treated as possibly moved only when it is gone and look_for_moved is set;
            // any other error is reported as Unreadable.
            if (options.look_for_moved && facts.error().gone()) {
                missing.push_back(path);
            } else {
                walked.passed_over.push_back(passed(path, PassOverKind::Unreadable, facts.error().text));
            }
        } else if (facts->is_folder) {
            walk(path, 0, walked);
        } else {
            const LogNameClass name_class = classify_log_name(path_text(path.filename()));
            if (is_log_class(name_class)) {
                walked.collected.push_back(path);
            } else {
                // A chosen file that isn't a log is reported, as BakCopy or NotACombatLog, whereas
                // walk skips such files without a note unless they are .bak copies.
                walked.passed_over.push_back(
                    passed(path, name_class == LogNameClass::Bak ? PassOverKind::BakCopy : PassOverKind::NotACombatLog));
            }
        }
    }
    out.passed_over = std::move(walked.passed_over);

    const auto live = stored_whole(options.config_folder);
    // seen holds canonical paths, so the same log reached through two chosen paths, or a moved
    // copy that was also chosen directly, is tested and planned once.
    std::set<std::filesystem::path> seen;
    // A moved copy goes through take as well, so it faces the same checks as any other log.
    const auto take = [&](const std::filesystem::path& collected) {
        auto path = canonical_or_same(collected);
        if (!seen.insert(path).second) return;
        auto tested = test_file(path, options, live);
        if (auto* planned = std::get_if<PlannedLog>(&tested)) {
            out.plan.push_back(std::move(*planned));
        } else {
            out.passed_over.push_back(PassedOver{path, std::get<PassOverReason>(tested)});
        }
    };
    for (const auto& collected : walked.collected) take(collected);
    // Missing paths are handled after the collected ones, so a moved copy that was already taken
    // is dropped by seen. Gzip logs are never looked for and are reported as Gone.
    for (const auto& path : missing) {
        // known_sizes is keyed by the path text exactly as it was given.
        const auto known = options.known_sizes.find(path_text(path));
        const auto size = known == options.known_sizes.end() ? std::nullopt : std::optional(known->second);
        if (classify_log_name(path_text(path.filename())) != LogNameClass::Gzip) {
            if (auto moved = find_moved_log(path, size)) {
                take(*moved);
                continue;
            }
        }
        out.passed_over.push_back(passed(path, PassOverKind::Gone));
    }

    // Earliest play time first. At equal times a plain log comes before a gzip one, then path
    // order decides, so the log kept from a same-named pair is predictable.
    std::sort(out.plan.begin(), out.plan.end(), [](const PlannedLog& a, const PlannedLog& b) {
        if (a.time != b.time) return a.time < b.time;
        if (a.gzip != b.gzip) return !a.gzip;
        return a.path < b.path;
    });
    std::vector<PlannedLog> named;
    std::set<std::string> names_before;
    // Names are assigned in play order. A later log whose upload name matches an earlier one is
    // passed over as SameName, with the earlier path as detail, when exactly one of the two is
    // gzip. When both have the same compression it is kept under a fresh name from
    // fresh_restarted_name that avoids every name used so far.
    for (auto& log : out.plan) {
        const auto earlier = std::find_if(named.begin(), named.end(),
                                          [&](const PlannedLog& n) { return n.upload_name == log.upload_name; });
        if (earlier != named.end()) {
            if (earlier->gzip != log.gzip) {
                out.passed_over.push_back(passed(log.path, PassOverKind::SameName, path_text(earlier->path)));
                continue;
            }
            log.upload_name = fresh_restarted_name(log.name, names_before);
        }
        names_before.insert(log.upload_name);
        named.push_back(std::move(log));
    }
    out.plan = std::move(named);
    return out;
}

}  // namespace corvane
