// settings.json in the ConfigFolder: the player's choices. Every field is
// optional with a default; keys this agent doesn't know are kept as read and
// written back, so a newer agent's fields survive this one's saves.
//
// Who writes it, and how. Every field the service runs on changes only by a
// ServiceCommand: the service makes the change on its thread. A front end
// writes only what the service doesn't run on (start_at_login_applied, the
// tray's start-at-login step), never holding a copy across its loop. Both
// write only through edit_settings: a read-change-save under one lock, so a
// front end's change and the service's made at the same moment keep each
// other. corvane-agent's own commands edit the same way; a service in another
// process sees their change when it next reloads the settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "agent/base/result.h"
#include "agent/config/config_folders.h"

namespace corvane {

// The player agreed to the logging addon.
struct AddonConsent {
    std::uint32_t revision = 0;
    std::string agreed_on;                    // UTC day, 2026-08-18
    std::optional<std::string> withdrawn_on;  // the day the addon was found removed
    bool operator==(const AddonConsent&) const = default;
};

struct Settings {
    std::optional<std::filesystem::path> logs_folder;
    bool upload_paused = false;
    bool start_at_login_applied = false;
    std::optional<std::uint64_t> archive_after_minutes;  // absent: archiving off
    bool welcomed = false;
    bool setup_check = false;
    std::optional<bool> share_character_data;  // absent: never chosen
    std::optional<AddonConsent> addon_consent;
    bool addon_declined = false;
    // Keys this agent doesn't know, in key order, each value as compact JSON text.
    std::map<std::string, std::string> other_keys;

    bool operator==(const Settings&) const = default;
};

struct SettingsError {
    enum class Kind { NoFolder, Read, Parse, Write };
    Kind kind;
    std::string path;    // Read, Parse
    std::string detail;  // the underlying error
    std::string text() const;
};

std::filesystem::path settings_path(const std::filesystem::path& config_folder);

// A missing file gives the defaults. Reading never writes.
Result<Settings, SettingsError> read_settings(const ConfigFolder& folder);

// Writes the whole record by the safe write; a record at its defaults with no
// other keys deletes the file instead.
Result<void, SettingsError> save_settings(const ConfigFolder& folder, const Settings& settings);

// What to change when settings.json can't be read: a record to change in its
// place (the service's running settings), or nothing to give the edit up.
using WhenSettingsUnreadable = std::function<std::optional<Settings>(const SettingsError& error)>;

struct SettingsEdit {
    Settings settings;                        // the record as changed
    bool saved = false;                       // false also when change left it alone
    std::optional<SettingsError> save_error;  // it couldn't be saved
};

// The one read-change-save of settings.json in this process: under one lock,
// reads the file afresh, lets change change the record and saves it, unless
// change returns false (nothing to change: the file is left as it is). The
// error is the read's, when the file can't be read and when_unreadable gives
// nothing.
Result<SettingsEdit, SettingsError> edit_settings(const ConfigFolder& folder,
                                                  const std::function<bool(Settings&)>& change,
                                                  const WhenSettingsUnreadable& when_unreadable = {});

}  // namespace corvane
