/*
 * Reads the settings and discovers the logs folder they lead to, failing only when the settings
 * can't be read.
 */
#include "cli/game_target.h"

#include "agent/game/game_search.h"

namespace corvane::cli {

std::optional<GameTarget> game_target(const CliContext& context, const ConfigFolder& folder) {
    auto settings = read_settings(folder);
    if (!settings) {
        context.err << settings.error().text() << "\n";
        return std::nullopt;
    }
    // A saved folder is handed in first; the system search is given only as a callable.
    auto logs = discover_logs_folder(settings->logs_folder, [&] { return search_this_system(context.env); });
    return GameTarget{std::move(settings.value()), std::move(logs)};
}

}  // namespace corvane::cli
