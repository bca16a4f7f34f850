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
    Settings next;
    {
        // The tray thread edits settings.json too; one read-change-save at a time.
        auto file_lock = lock_settings_file();
        auto read = read_settings(config.config_folder);
        if (read) {
            next = std::move(read.value());
        } else {
            note(fmt::format("replacing the unreadable settings ({}), with uploading {} and the folder as they were",
                             read.error().text(), on_off(!settings.upload_paused)));
            next = settings;
        }
        change(next);
        if (auto saved = save_settings(config.config_folder, next); !saved) {
            note(fmt::format("couldn't save the settings: {}", saved.error().text()));
            settings_problem = other_problem(saved.error().text());
        } else {
            settings_problem.reset();
        }
    }
    return apply_settings(std::move(next));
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
