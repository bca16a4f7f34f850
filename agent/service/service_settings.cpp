// Changing, applying and reloading the settings. A change is always the same
// five steps: read the file afresh, change one field, save, apply to the
// running service whether or not the save worked, then the command's own step.
#include <fmt/format.h>

#include "agent/service/service_impl.h"

namespace corvane {

namespace {

const char* on_off(bool on) { return on ? "on" : "off"; }

Problem other_problem(std::string text) { return Problem{Problem::Kind::Other, std::move(text)}; }

}  // namespace

bool Service::Impl::change_setting(const std::function<void(Settings&)>& change) {
    // A front end may edit settings.json at the same moment (settings.h says
    // which fields); edit_settings keeps both changes.
    auto edit = edit_settings(
        config.config_folder,
        [&](Settings& next) {
            change(next);
            return true;
        },
        [&](const SettingsError& error) -> std::optional<Settings> {
            note(fmt::format("replacing the unreadable settings ({}), with uploading {} and the folder as they were",
                             error.text(), on_off(!settings.upload_paused)));
            return settings;
        });
    // With a record to fall back on, an edit always has one.
    if (edit->save_error) {
        note(fmt::format("couldn't save the settings: {}", edit->save_error->text()));
        settings_problem = other_problem(edit->save_error->text());
    } else {
        settings_problem.reset();
    }
    return apply_settings(std::move(edit->settings));
}

bool Service::Impl::apply_settings(Settings next) {
    const Settings previous = std::exchange(settings, std::move(next));
    if (previous.setup_check != settings.setup_check) apply_setup_check_switch();
    if (previous.share_character_data != settings.share_character_data) mark_character_data_changed();
    apply_archive_setting();
    if (previous.logs_folder != settings.logs_folder) {
        run_discovery();
        return true;
    }
    if (settings.upload_paused) {
        stop_live_upload();
    } else {
        bring_workers_in_line();
    }
    return false;
}

bool Service::Impl::reload_settings() {
    auto read = read_settings(config.config_folder);
    if (!read) {
        if (!settings_problem) {
            note(fmt::format("can't read the settings ({}): uploading stays {} until they're fixed or replaced",
                             read.error().text(), on_off(!settings.upload_paused)));
            settings_problem = other_problem(read.error().text());
        }
        return false;
    }
    settings_problem.reset();
    return apply_settings(std::move(read.value()));
}

}  // namespace corvane
