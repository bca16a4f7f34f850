/*
 * Keeps the start-at-login entry as files: the user's entry under the configuration folder, which
 * is written or removed, and a machine-wide entry that is only read. Platform errors become
 * messages naming the path, and the text rules come from autostart_entry. autostart_files picks
 * both paths from the environment and hands them out as a LoginEntryStore.
 */
#include "agent/autostart/autostart_files.h"

#include <fmt/format.h>

#include "agent/autostart/autostart_entry.h"
#include "agent/base/text.h"
#include "platform/files.h"
#include "platform/safe_write.h"

namespace corvane {

Result<std::optional<std::string>> AutostartFiles::read(const std::filesystem::path& path) const {
    auto text = platform::read_whole_file(path);
    if (!text) return fail_text(fmt::format("can't read {}: {}", path_text(path), text.error().text));
    return *text;
}

Status AutostartFiles::write(std::string_view text) const {
    std::error_code error;
    // The folder is made first; one that already exists is not an error.
    std::filesystem::create_directories(user_entry_.parent_path(), error);
    if (error) return fail_text(fmt::format("can't make {}: {}", path_text(user_entry_.parent_path()), error.message()));
    if (auto written = platform::safe_write(user_entry_, text); !written) {
        return fail_text(fmt::format("can't write {}: {}", path_text(user_entry_), written.error().text));
    }
    return {};
}

Result<bool> AutostartFiles::is_on() {
    auto user = read(user_entry_);
    if (!user) return fail(user.error());
    std::optional<std::string> machine;
    if (machine_entry_) {
        auto read_machine = read(*machine_entry_);
        if (!read_machine) return fail(read_machine.error());
        machine = *read_machine;
    }
    return autostart_in_effect(*user, machine);
}

Result<std::optional<std::string>> AutostartFiles::registered_program() {
    auto user = read(user_entry_);
    if (!user) return fail(user.error());
    // No user entry means no registered program, even when a machine-wide entry exists.
    if (!*user) return std::optional<std::string>{};
    return corvane::registered_program(**user);
}

Status AutostartFiles::turn_on() { return write(autostart_entry_text(program_)); }

Status AutostartFiles::turn_off() {
    // Deleting the user entry would let an existing machine-wide entry apply again, so a full user
    // entry with Hidden=true is written over it instead. A failed read of the machine-wide entry
    // is treated as absent and falls through to removal.
    if (machine_entry_) {
        auto machine = read(*machine_entry_);
        if (machine && *machine) return write(autostart_entry_text(program_) + "Hidden=true\n");
    }
    std::error_code error;
    // Removing a file that isn't there sets no error, so turning off twice succeeds.
    std::filesystem::remove(user_entry_, error);
    if (error) return fail_text(fmt::format("can't remove {}: {}", path_text(user_entry_), error.message()));
    return {};
}

Result<std::unique_ptr<LoginEntryStore>> autostart_files(const platform::EnvLookup& env,
                                                         const std::filesystem::path& program) {
    auto config = platform::known_folder(platform::KnownFolder::RoamingAppData, env);
    if (!config) return fail_text("no configuration folder for the autostart entry (set XDG_CONFIG_HOME or HOME)");
    std::filesystem::path machine = "/etc/xdg";
    // Only the first folder in XDG_CONFIG_DIRS is used; unset or blank falls back to /etc/xdg.
    if (auto dirs = env("XDG_CONFIG_DIRS"); dirs && !is_blank(*dirs)) {
        machine = utf8_path(std::string_view(*dirs).substr(0, dirs->find(':')));
    }
    return std::unique_ptr<LoginEntryStore>(std::make_unique<AutostartFiles>(
        *config / "autostart" / autostart_file_name, machine / "autostart" / autostart_file_name, program));
}

}  // namespace corvane
