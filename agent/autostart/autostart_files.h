// Starting at login through desktop entry files: "corvane.desktop" in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart), which takes the place
// of a machine-wide one of the same name (/etc/xdg/autostart). Reads and
// writes on the caller's thread; each operation's error says which file failed.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "agent/autostart/start_at_login.h"
#include "agent/base/result.h"
#include "platform/environment.h"

namespace corvane {

inline constexpr const char* autostart_file_name = "corvane.desktop";

class AutostartFiles final : public LoginEntryStore {
public:
    AutostartFiles(std::filesystem::path user_entry, std::optional<std::filesystem::path> machine_entry,
                   std::filesystem::path program)
        : user_entry_(std::move(user_entry)), machine_entry_(std::move(machine_entry)), program_(std::move(program)) {}

    Result<bool> is_on() override;
    Result<std::optional<std::string>> registered_program() override;
    Status turn_on() override;
    // Removes the user's entry; a machine-wide one is hidden by a user entry
    // that says Hidden=true, since it can't be removed without root.
    Status turn_off() override;

private:
    Result<std::optional<std::string>> read(const std::filesystem::path& path) const;
    Status write(std::string_view text) const;

    std::filesystem::path user_entry_;
    std::optional<std::filesystem::path> machine_entry_;
    std::filesystem::path program_;
};

// The entry files for this user, from the environment; an error when the
// system has no per-user configuration folder.
Result<std::unique_ptr<LoginEntryStore>> autostart_files(const platform::EnvLookup& env,
                                                         const std::filesystem::path& program);

}  // namespace corvane
