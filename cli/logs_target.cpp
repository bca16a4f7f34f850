/*
 * Reads the settings and pairs them with the logs folder they lead to. Unreadable settings give
 * nothing, but a game that can't be found still gives a target.
 */
#include "cli/logs_target.h"

#include "agent/game/logs_folder.h"

namespace corvane::cli {

std::optional<LogsTarget> logs_target_of(const CliContext& context, const ConfigFolder& folder) {
    auto settings = read_settings(folder);
    if (!settings) {
        context.err << settings.error().text() << "\n";
        return std::nullopt;
    }
    // The search is wrapped in a lambda, so discover_logs_folder decides whether to run it.
    auto logs = discover_logs_folder(settings->logs_folder, [&] { return search_this_system(context.env); });
    return LogsTarget{std::move(settings.value()), std::move(logs)};
}

}  // namespace corvane::cli
