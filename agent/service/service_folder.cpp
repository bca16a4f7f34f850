// The logs folder: the player's saved choice, or what the search finds; the
// service decides when to search and what to note.
#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/game/logs_folder.h"
#include "agent/service/service_impl.h"

namespace corvane {

void Service::Impl::run_discovery() {
    auto found = discover_logs_folder(settings.logs_folder, config.find_game_folder);
    discovery_retry_at.reset();
    if (!found) discovery_retry_at = clock.now() + config.discovery_retry;

    // Before the first discovery nothing was known, so its outcome is always told.
    if (!discovered || found != logs_folder) {
        if (found) {
            note(fmt::format("logs folder: {} ({})", path_text(found->logs_folder), how_found(*found)));
        } else {
            note("World of Warcraft not found");
        }
    }
    discovered = true;

    const auto folder_of = [](const std::optional<LogsFolderDescription>& d) {
        return d ? std::optional(d->logs_folder) : std::nullopt;
    };
    const bool folder_changed = folder_of(found) != folder_of(logs_folder);
    logs_folder = std::move(found);
    if (folder_changed) {
        stop_live_upload();
        refresh_addon(clock.now());
        bring_workers_in_line();
        relist_older_logs();
    }
}

void Service::Impl::recheck_logs_folder(Instant now) {
    if (logs_folder) logs_folder = describe_logs_folder(logs_folder->logs_folder, logs_folder->found_by);
    next_recheck = now + follower_interval();
}

}  // namespace corvane
