/*
 * Runs the terminal's addon subcommand. It finds the config folder, resolves the game target from
 * it, and then either reports the logs folder, the AddOns folder and the addon's state, or
 * installs the addon and records consent in settings. Any step that fails prints its problem and
 * returns exit_failed, which stops the rest.
 */
#include "cli/addon_command.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/config/settings.h"
#include "agent/game/addon_consent.h"
#include "agent/game/addon_installer.h"
#include "agent/game/game_search.h"
#include "agent/game/logs_folder.h"
#include "cli/game_target.h"
#include "cli/settings_edit.h"

namespace corvane::cli {

namespace {

void show_no_game(const CliContext& context) {
    context.err << "no game folder: World of Warcraft wasn't found (corvane-agent folder PATH names its logs folder)\n";
}

int show(const CliContext& context, const ConfigFolder& folder) {
    const auto target = game_target(context, folder);
    if (!target) return exit_failed;
    const auto& logs = target->logs;
    if (!logs) {
        show_no_game(context);
        return exit_failed;
    }
    // The logs folder and how it was found print before the AddOns folder is derived, so they show
    // even when that step fails. That failure goes to out, not err, and still returns exit_failed.
    context.out << fmt::format("logs folder: {} ({})\n", path_text(logs->logs_folder), how_found(*logs));
    auto addons = addons_folder_of(logs->logs_folder);
    if (!addons) {
        context.out << fmt::format("logging addon: {}\n", addons.error().text);
        return exit_failed;
    }
    context.out << fmt::format("AddOns folder: {}\n", path_text(*addons));
    context.out << fmt::format("logging addon: {}\n", tell_addon_state(*addons).text());
    return exit_ok;
}

int install(const CliContext& context, const ConfigFolder& folder) {
    auto target = game_target(context, folder);
    if (!target) return exit_failed;
    if (!target->logs) {
        context.err << no_game_folder_for_addon_text << "\n";
        return exit_failed;
    }
    // Installing comes before the settings edit. If saving the consent fails, nothing here undoes
    // the install, yet the command returns exit_failed.
    auto installed = install_addon_on_request(target->logs->logs_folder, context.clock->wall());
    if (!installed) {
        context.err << addon_install_failed_text(installed.error()) << "\n";
        return exit_failed;
    }
    context.out << installed->note() << "\n";
    std::vector<std::string> notes;
    // Notes are gathered inside the edit and printed only once it has succeeded.
    if (!edit_settings_or_say(context, folder, [&](Settings& settings) { notes = installed->record_consent(settings); })) {
        return exit_failed;
    }
    for (const auto& note : notes) context.out << note << "\n";
    return exit_ok;
}

}  // namespace

int addon_command(const CliContext& context, bool install_it) {
    const auto found = config_folder_or_say(context);
    if (!found) return exit_failed;
    const ConfigFolder& folder = *found;
    return install_it ? install(context, folder) : show(context, folder);
}

}  // namespace corvane::cli
