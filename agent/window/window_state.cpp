/*
 * Implements the rules of the older-logs selection, the path comparison, the log ids and the
 * scroll counter. A log's shown tick is resolved in order of priority: an explicit tick first,
 * then being added by hand, then its date against the season's start. Both ticked_paths and the
 * window's toggle rely on that one rule.
 */
#include "agent/window/window_state.h"

#include <algorithm>

#include <fmt/format.h>

#include "agent/base/fnv1a.h"

namespace corvane {

bool OlderLogsSelection::was_added(const std::filesystem::path& path) const {
    return std::find(added.begin(), added.end(), path) != added.end();
}

// A log that can't go is never ticked, even with an explicit tick stored. With season "2024-07-23"
// and no explicit tick, a log dated 2024-08-01 is ticked and one dated 2024-07-01 isn't; with no
// season start, only explicit or added logs are.
bool OlderLogsSelection::ticked(const OlderLog& log, const std::optional<std::string>& season_start) const {
    if (!log.can_go()) return false;
    if (const auto tick = ticks.find(log.path); tick != ticks.end()) return tick->second;
    if (was_added(log.path)) return true;
    // Both dates are written year-month-day with fixed widths, so text order is date order.
    return season_start && date_text(log.date) >= *season_start;
}

std::vector<std::filesystem::path> OlderLogsSelection::ticked_paths(
    const std::vector<OlderLog>& listing, const std::optional<std::string>& season_start) const {
    std::vector<std::filesystem::path> paths;
    for (const auto& log : listing) {
        if (ticked(log, season_start)) paths.push_back(log.path);
    }
    return paths;
}

void OlderLogsSelection::add_chosen(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        // Duplicates are kept out of added, but every file gets an explicit tick, so choosing an
        // unticked log again ticks it.
        if (!was_added(file)) added.push_back(file);
        ticks[file] = true;
    }
}

command::ListOlderLogs OlderLogsSelection::list_command() const { return command::ListOlderLogs{added}; }

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The elements of a path are compared after empty ones are dropped, such as the one a trailing
    // separator yields.
    const auto parts = [](const std::filesystem::path& path) {
        std::vector<std::filesystem::path> result;
        for (const auto& part : path) {
            if (!part.empty()) result.push_back(part);
        }
        return result;
    };
    return parts(a) == parts(b);
}

std::string older_log_id(const std::filesystem::path& path) {
    // The UTF-8 bytes are hashed, so the id doesn't depend on the native path encoding; leading
    // zeros pad it to 16 digits.
    const std::u8string bytes = path.u8string();
    return fmt::format("{:016x}", fnv1a_64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

void WindowState::request_scroll(std::string section) {
    // n starts at 1 and rises on each request, even for the same section, so a repeated request
    // still carries a different n.
    const std::uint32_t n = scroll_to ? scroll_to->n + 1 : 1;
    scroll_to = ScrollTo{std::move(section), n};
}

}  // namespace corvane
