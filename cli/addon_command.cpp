#include "cli/addon_command.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/config/settings.h"
#include "agent/game/addon_consent.h"
#include "agent/game/addon_installer.h"
#include "agent/game/game_search.h"

namespace corvane::cli {

namespace {

struct GameLogsFolder {
    std::filesystem::path path;
    std::string how;  // "saved", or "found: {}" with where the search found it
};

// The saved logs folder, or the one the search of this computer finds.
std::optional<GameLogsFolder> logs_folder_of_settings(const Settings& settings, const platform::EnvLookup& env) {
    if (settings.logs_folder) return GameLogsFolder{*settings.logs_folder, "saved"};
    const GameSearchResult result = search_this_system(env);
    if (const auto* found = std::get_if<GameFound>(&result)) {
        return GameLogsFolder{logs_folder_of(found->first), fmt::format("found: {}", found->first.source.text())};
    }
    return std::nullopt;
}

void show_no_game(const CliContext& context) {
    context.err << "no game folder: World of Warcraft wasn't found (corvane-agent folder PATH names its logs folder)\n";
}

int show(const CliContext& context, const ConfigFolder& folder) {
    auto settings = read_settings(folder);
    if (!settings) {
        context.err << settings.error().text() << "\n";
        return exit_failed;
    }
    const auto logs = logs_folder_of_settings(*settings, context.env);
    if (!logs) {
        show_no_game(context);
        return exit_failed;
    }
    context.out << fmt::format("logs folder: {} ({})\n", path_text(logs->path), logs->how);
    auto addons = addons_folder_of(logs->path);
    if (!addons) {
        context.out << fmt::format("logging addon: {}\n", addons.error().text);
        return exit_failed;
    }
    context.out << fmt::format("AddOns folder: {}\n", path_text(*addons));
    context.out << fmt::format("logging addon: {}\n", tell_addon_state(*addons).text());
    return exit_ok;
}

int install(const CliContext& context, const ConfigFolder& folder) {
    auto lock = lock_settings_file();
    auto settings = read_settings(folder);
    if (!settings) {
        context.err << settings.error().text() << "\n";
        return exit_failed;
    }
    const auto logs = logs_folder_of_settings(*settings, context.env);
    if (!logs) {
        context.err << "no game folder to install the logging addon in\n";
        return exit_failed;
    }
    auto installed = install_addon_for_logs_folder(logs->path);
    if (!installed) {
        context.err << fmt::format("couldn't install the logging addon: {}\n", installed.error().text);
        return exit_failed;
    }
    context.out << addon_installed_note(*installed) << "\n";
    const auto notes = record_addon_consent(*settings, context.clock->wall());
    if (auto saved = save_settings(folder, *settings); !saved) {
        context.err << fmt::format("couldn't save the settings: {}\n", saved.error().text());
        return exit_failed;
    }
    for (const auto& note : notes) context.out << note << "\n";
    return exit_ok;
}

}  // namespace

int addon_command(const CliContext& context, bool install_it) {
    const ConfigFolder folder = resolve_config_folder(context.env);
    if (!folder.location) {
        context.err << no_config_folder_text() << "\n";
        return exit_failed;
    }
    return install_it ? install(context, folder) : show(context, folder);
}

}  // namespace corvane::cli
