/*
 * Lists the combat logs directly inside a folder with the facts that ListedLog carries, skipping
 * anything that isn't a readable regular file; newest_stamp builds on that listing.
 */
#include "agent/logs/log_listing.h"

#include <algorithm>
#include <system_error>

#include "agent/base/text.h"
#include "platform/file_facts.h"

namespace corvane {

bool is_combat_log_name(const std::filesystem::path& file_name) {
    const std::string name = path_text(file_name);
    return name.size() >= 12 && name.starts_with("WoWCombatLog") && name.ends_with(".txt");
}

Result<std::vector<ListedLog>> list_combat_logs(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return fail_text(error.message());
    std::vector<ListedLog> logs;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto& path = entries->path();
        if (!is_combat_log_name(path.filename())) continue;
        auto facts = platform::file_facts(path);
        // An entry whose facts can't be read, such as one deleted since it was listed, or one that
        // isn't a regular file, is skipped rather than failing the whole listing.
        if (!facts || !facts->is_file) continue;
        // Example: created at 10:00 by a copy but last written at 09:00 gives a stamp of 10:00;
        // with no creation time, the last write alone is used.
        const WallTime stamp = facts->created ? std::max(*facts->created, facts->modified) : facts->modified;
        logs.push_back({path, facts->created, stamp, facts->modified, facts->size, facts->identity});
    }
    if (error) return fail_text(error.message());
    return logs;
}

std::optional<WallTime> newest_stamp(const std::filesystem::path& folder) {
    auto logs = list_combat_logs(folder);
    // A folder that can't be listed and a folder with no logs both give nullopt.
    if (!logs || logs->empty()) return std::nullopt;
    return std::max_element(logs->begin(), logs->end(), [](const auto& a, const auto& b) { return a.stamp < b.stamp; })
        ->stamp;
}

}  // namespace corvane
