// Planning an older-logs run: the chosen paths (files, or folders walked up
// to eight levels down) become the plan, the logs to send in the order they
// were played, and the list of what was passed over with the reason. Each
// log's first line is read (at most 4096 bytes, decoded for a gzip log) to
// make sure the game wrote it; nothing else of a log is read here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/older_logs/backfill_progress.h"

namespace corvane {

struct PlanOptions {
    WallTime now;
    Duration recent_window = std::chrono::seconds(300);
    std::optional<LogDate> earliest;                     // logs played before it are passed over
    std::optional<std::filesystem::path> config_folder;  // for uploads.json
    // Carrying on: a path that is gone is looked for as a moved log, with the
    // size the kept progress knew for it.
    bool look_for_moved = false;
    std::map<std::string, std::uint64_t> known_sizes;
};

struct Plan {
    std::vector<PlannedLog> plan;
    std::vector<PassedOver> passed_over;
};

Plan plan_older_logs(const std::vector<std::filesystem::path>& paths, const PlanOptions& options);

// The bytes up to the first line feed among the first 4096, less a UTF-8
// byte-order mark.
Result<std::string> read_first_line(const std::filesystem::path& path, bool gzip);
// After its first two spaces in a row, the line goes on with "COMBAT_LOG_VERSION,".
bool is_version_line(std::string_view line);

// A log another program moved into a folder beside it: among the files of
// the subfolders of the folder it was in (in path order), named as it was or
// "Archive-" and that name, the first of the known size (any size when none
// is known).
std::optional<std::filesystem::path> find_moved_log(const std::filesystem::path& path,
                                                    std::optional<std::uint64_t> size);

}  // namespace corvane
