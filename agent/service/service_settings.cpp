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
        config_.config_folder,
        [&](Settings& next) {
            change(next);
            return true;
        },
        [&](const SettingsError& error) -> std::optional<Settings> {
            note(fmt::format("replacing the unreadable settings ({}), with uploading {} and the folder as they were",
                             error.text(), on_off(!settings_.upload_paused)));
            return settings_;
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
    const Settings previous = std::exchange(settings_, std::move(next));
    if (previous.setup_check != settings_.setup_check) addon.run_setup_check();
    if (previous.share_character_data != settings_.share_character_data) character_data.mark_changed();
    archive.apply_setting();
    if (previous.logs_folder != settings_.logs_folder) {
        logs_folder_part.run_discovery();
        return true;
    }
    if (settings_.upload_paused) {
        live_upload.stop();
    } else {
        live_upload.bring_in_line();
    }
    return false;
}

bool Service::Impl::reload_settings() {
    auto read = read_settings(config_.config_folder);
    if (!read) {
        if (!settings_problem) {
            note(fmt::format("can't read the settings ({}): uploading stays {} until they're fixed or replaced",
                             read.error().text(), on_off(!settings_.upload_paused)));
            settings_problem = other_problem(read.error().text());
        }
        return false;
    }
    settings_problem.reset();
    return apply_settings(std::move(read.value()));
}

}  // namespace corvane
