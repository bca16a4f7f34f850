/*
 * Converts settings.json to and from Settings. settings_from_json maps each known key onto a field
 * and keeps every other key as compact JSON text. settings_to_json writes only fields that differ
 * from their defaults, plus those kept keys. read_settings and save_settings handle the file, and
 * edit_settings runs one read-change-save under a mutex shared by every call. ShapeErrors thrown
 * while converting are caught in the file functions and become Parse or Write errors.
 */
#include "agent/config/settings.h"

#include <fmt/format.h>

#include <mutex>
#include <system_error>

#include "agent/base/json_fields.h"
#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "platform/files.h"
#include "platform/safe_write.h"

namespace corvane {

using namespace json_fields;

std::string SettingsError::text() const {
    switch (kind) {
        case Kind::NoFolder: return no_config_folder_text();
        case Kind::Read: return fmt::format("{}: {}", path, detail);
        case Kind::Parse:
            return fmt::format("{} isn't a settings file this agent can read ({}): fix it, or run corvane-agent folder --clear",
                               path, detail);
        case Kind::Write: return fmt::format("can't write the settings: {}", detail);
    }
    return detail;
}

std::filesystem::path settings_path(const std::filesystem::path& config_folder) {
    return config_folder / "settings.json";
}

namespace {

// Must list every key settings_from_json reads. A key read there but missing here would also land
// in other_keys, and since kept keys are written last, its stale text would overwrite the field's
// new value on save.
constexpr const char* known_keys[] = {"logs_folder",     "upload_paused", "start_at_login_applied",
                                      "archive_after_minutes", "welcomed", "setup_check",
                                      "share_character_data", "addon_consent", "addon_declined"};

bool is_known_key(const std::string& key) {
    for (const char* known : known_keys) {
        if (key == known) return true;
    }
    return false;
}

std::string date_field(const Json& object, const std::string& key) {
    std::string text = required_string(object, key);
    // A present key that isn't a date fails the whole read as a Parse error.
    if (!is_date(text)) throw ShapeError{fmt::format("{} should be a date like 2026-08-18", key)};
    return text;
}

AddonConsent consent_from_json(const Json& value) {
    require_object(value, "addon_consent");
    AddonConsent consent;
    // A revision above the 32-bit maximum is refused rather than cut, so the cast doesn't
    // truncate.
    consent.revision = static_cast<std::uint32_t>(
        as_unsigned(required_field(value, "revision"), "revision", std::numeric_limits<std::uint32_t>::max()));
    consent.agreed_on = date_field(value, "agreed_on");
    if (optional_field(value, "withdrawn_on")) consent.withdrawn_on = date_field(value, "withdrawn_on");
    return consent;
}

Settings settings_from_json(const Json& value) {
    require_object(value, "the settings");
    Settings settings;
    auto flag = [&](const char* key, bool& target) {
        if (auto found = value.find(key); found != value.end()) target = as_bool(*found, key);
    };
    if (const Json* folder = optional_field(value, "logs_folder")) {
        auto path = utf8_path(as_string(*folder, "logs_folder"));
        // A relative path would depend on where the agent happens to start.
        if (!path.is_absolute()) throw ShapeError{"logs_folder should be the full path of a folder"};
        settings.logs_folder = std::move(path);
    }
    flag("upload_paused", settings.upload_paused);
    flag("start_at_login_applied", settings.start_at_login_applied);
    if (const Json* minutes = optional_field(value, "archive_after_minutes")) {
        settings.archive_after_minutes = as_unsigned(*minutes, "archive_after_minutes");
    }
    flag("welcomed", settings.welcomed);
    flag("setup_check", settings.setup_check);
    // Read without flag because it has three states: absent (never chosen), true and false.
    if (const Json* share = optional_field(value, "share_character_data")) {
        settings.share_character_data = as_bool(*share, "share_character_data");
    }
    if (const Json* consent = optional_field(value, "addon_consent")) settings.addon_consent = consent_from_json(*consent);
    flag("addon_declined", settings.addon_declined);
    // Unknown keys are stored as their compact JSON text, so nested objects and arrays survive a
    // round trip through this agent.
    for (const auto& [key, item] : value.items()) {
        if (!is_known_key(key)) settings.other_keys[key] = json_wire_text(item);
    }
    return settings;
}

// Throws ShapeError for a folder path that can't be written as text.
Json settings_to_json(const Settings& settings) {
    // Booleans are written only when true and optionals only when set, so a record at its defaults
    // gives an empty object.
    Json value = Json::object();
    if (settings.logs_folder) {
        auto text = path_utf8(*settings.logs_folder);
        if (!text) throw ShapeError{"path contains invalid UTF-8 characters"};
        value["logs_folder"] = *text;
    }
    if (settings.upload_paused) value["upload_paused"] = true;
    if (settings.start_at_login_applied) value["start_at_login_applied"] = true;
    if (settings.archive_after_minutes) value["archive_after_minutes"] = *settings.archive_after_minutes;
    if (settings.welcomed) value["welcomed"] = true;
    if (settings.setup_check) value["setup_check"] = true;
    if (settings.share_character_data) value["share_character_data"] = *settings.share_character_data;
    if (settings.addon_consent) {
        Json consent = Json::object();
        consent["revision"] = settings.addon_consent->revision;
        consent["agreed_on"] = settings.addon_consent->agreed_on;
        if (settings.addon_consent->withdrawn_on) consent["withdrawn_on"] = *settings.addon_consent->withdrawn_on;
        value["addon_consent"] = std::move(consent);
    }
    if (settings.addon_declined) value["addon_declined"] = true;
    for (const auto& [key, text] : settings.other_keys) {
        auto parsed = parse_json(text);
        // Kept values were valid JSON when read; a value set in code that isn't is kept as a string.
        value[key] = parsed ? std::move(parsed.value()) : Json(text);
    }
    return value;
}

SettingsError error(SettingsError::Kind kind, std::string path, std::string detail) {
    return SettingsError{kind, std::move(path), std::move(detail)};
}

}  // namespace

Result<Settings, SettingsError> read_settings(const ConfigFolder& folder) {
    if (!folder.location) return fail(error(SettingsError::Kind::NoFolder, "", ""));
    const auto path = settings_path(*folder.location);
    auto content = platform::read_whole_file(path);
    if (!content) return fail(error(SettingsError::Kind::Read, path_text(path), content.error().text));
    if (!content.value()) return Settings{};
    auto parsed = parse_json(**content);
    if (!parsed) return fail(error(SettingsError::Kind::Parse, path_text(path), parsed.error().text));
    try {
        return settings_from_json(parsed.value());
    } catch (const ShapeError& shape) {
        return fail(error(SettingsError::Kind::Parse, path_text(path), shape.text));
    }
}

Result<SettingsEdit, SettingsError> edit_settings(const ConfigFolder& folder,
                                                  const std::function<bool(Settings&)>& change,
                                                  const WhenSettingsUnreadable& when_unreadable) {
    // One static mutex serves every call and every folder, so edits in this process run one at a
    // time; it does nothing to hold off another process writing the same file.
    static std::mutex file_mutex;
    std::lock_guard lock(file_mutex);
    SettingsEdit edit;
    auto read = read_settings(folder);
    if (read) {
        edit.settings = std::move(read.value());
    } else {
        // When the read fails, when_unreadable may supply a record to change and save over the
        // unreadable file. With no handler, or when the handler returns nothing, the read's own
        // error is returned.
        auto instead = when_unreadable ? when_unreadable(read.error()) : std::nullopt;
        if (!instead) return fail(read.error());
        edit.settings = std::move(*instead);
    }
    // If change returns false, the record is returned as read, with saved false and no save tried.
    // A failed save still returns success with save_error set, so callers must check that field.
    if (!change(edit.settings)) return edit;
    if (auto saved = save_settings(folder, edit.settings); !saved) {
        edit.save_error = saved.error();
    } else {
        edit.saved = true;
    }
    return edit;
}

Result<void, SettingsError> save_settings(const ConfigFolder& folder, const Settings& settings) {
    if (!folder.location) return fail(error(SettingsError::Kind::NoFolder, "", ""));
    const auto path = settings_path(*folder.location);
    // The comparison includes other_keys, so a file holding only unknown keys is kept. Removing a
    // file that isn't there is not an error.
    if (settings == Settings{}) {
        std::error_code removal;
        std::filesystem::remove(path, removal);
        if (removal) return fail(error(SettingsError::Kind::Write, "", fmt::format("{}: {}", path_text(path), removal.message())));
        return {};
    }
    std::string text;
    // Serialising before creating the folder means a logs_folder path that isn't valid UTF-8 fails
    // without touching the disk.
    try {
        text = json_file_text(settings_to_json(settings));
    } catch (const ShapeError& shape) {
        return fail(error(SettingsError::Kind::Write, "", shape.text));
    }
    // A folder-creation failure is reported as Read with the folder's path.
    if (auto created = platform::create_owner_only_folders(*folder.location); !created) {
        return fail(error(SettingsError::Kind::Read, path_text(*folder.location), created.error().text));
    }
    if (auto written = platform::safe_write(path, text); !written) {
        return fail(error(SettingsError::Kind::Write, "", written.error().text));
    }
    return {};
}

}  // namespace corvane
