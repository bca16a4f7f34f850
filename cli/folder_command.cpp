/*
 * Handles `folder`: with no path it shows the saved logs folder, with a path it checks that folder
 * and saves it, and with clear it forgets it. Each change goes through `edit_settings`, whose
 * callback returns whether to save. When clearing meets a settings file that can't be parsed,
 * `set_aside_unreadable` renames that file instead of editing it.
 */
#include "cli/folder_command.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/base/text.h"
#include "agent/config/settings.h"
#include "agent/game/chosen_folder.h"
#include "agent/game/game_search.h"
#include "platform/files.h"

namespace corvane::cli {

namespace {

int show(const CliContext& context, const ConfigFolder& folder) {
    auto settings = read_settings(folder);
    // Unlike discovery elsewhere, an unreadable settings file fails this command rather than
    // counting as no folder.
    if (!settings) {
        context.err << settings.error().text() << "\n";
        return exit_failed;
    }
    if (!settings->logs_folder) {
        context.out << "no logs folder saved: Corvane looks for the game by itself\n";
        return exit_ok;
    }
    const auto description = describe_logs_folder(*settings->logs_folder, std::nullopt);
    context.out << fmt::format("logs folder: {} ({})\n", path_text(description.logs_folder),
                               description.no_combat_log_yet ? "saved; no combat log in it yet" : "saved");
    return exit_ok;
}

int set(const CliContext& context, const ConfigFolder& folder, const std::string& given) {
    std::error_code error;
    // If the absolute path can't be formed, the text as given is checked instead.
    auto path = std::filesystem::absolute(utf8_path(given), error);
    if (error) path = utf8_path(given);
    const ChosenFolder chosen = check_chosen_folder(path);
    const auto* usable = std::get_if<chosen_folder::Usable>(&chosen);
    if (usable == nullptr) {
        // Any outcome other than Usable is refused, with the checker's explanation.
        context.err << unusable_text(chosen).value_or("") << "\n";
        return exit_failed;
    }

    // The saved value is the logs folder the check settled on, which can differ from the path
    // typed.
    auto edit = edit_settings(folder, [&](Settings& settings) {
        settings.logs_folder = usable->logs_folder;
        return true;
    });
    // Two ways to fail: the settings couldn't be read, or the edit was made but couldn't be saved.
    if (!edit || edit->save_error) {
        context.err << (edit ? *edit->save_error : edit.error()).text() << "\n";
        return exit_failed;
    }
    context.out << usable->text() << "\n";
    return exit_ok;
}

// A settings file this agent can't read is the one case where clearing
// replaces the file: it is kept beside it under another name first.
int set_aside_unreadable(const CliContext& context, const ConfigFolder& folder, const SettingsError& unreadable) {
    const auto path = settings_path(*folder.location);
    auto kept = path;
    kept += ".unreadable";
    // An earlier unreadable file set aside stays too.
    std::error_code ignored;
    // Picks the first free name: if settings.json.unreadable exists, .unreadable.2 is tried, then
    // .3, and so on.
    for (int n = 2; std::filesystem::exists(kept, ignored); ++n) {
        kept = path;
        kept += fmt::format(".unreadable.{}", n);
    }
    if (auto moved = platform::rename_over(path, kept); !moved) {
        context.err << fmt::format("{}\ncan't set it aside: {}\n", unreadable.text(), moved.error().text);
        return exit_failed;
    }
    context.out << fmt::format("settings.json couldn't be read ({}): it is kept as {}, and Corvane starts afresh\n",
                               unreadable.detail, path_text(kept));
    return exit_ok;
}

int clear(const CliContext& context, const ConfigFolder& folder) {
    auto edit = edit_settings(folder, [](Settings& settings) {
        // Returning false when nothing is saved leaves the file untouched, and saved then reads
        // false below.
        if (!settings.logs_folder) return false;
        settings.logs_folder.reset();
        return true;
    });
    if (!edit) {
        // Only a parse failure sets the file aside; other read errors fail without touching it.
        if (edit.error().kind == SettingsError::Kind::Parse) return set_aside_unreadable(context, folder, edit.error());
        context.err << edit.error().text() << "\n";
        return exit_failed;
    }
    if (edit->save_error) {
        context.err << edit->save_error->text() << "\n";
        return exit_failed;
    }
    if (!edit->saved) {
        context.out << "no logs folder was saved: Corvane looks for the game by itself\n";
        return exit_ok;
    }
    context.out << "saved logs folder forgotten: Corvane looks for the game by itself\n";
    return exit_ok;
}

}  // namespace

int folder_command(const CliContext& context, const FolderRequest& request) {
    const auto found = config_folder_or_say(context);
    if (!found) return exit_failed;
    const ConfigFolder& folder = *found;
    // Clear wins when both clear and a path are given.
    if (request.clear) return clear(context, folder);
    if (request.path) return set(context, folder, *request.path);
    return show(context, folder);
}

}  // namespace corvane::cli
