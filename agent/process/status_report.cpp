/*
 * Builds one report of the setup: version, user agent, server, folders, whether this is a
 * development run, the saved settings and the kept sign-in. It is given either as JSON file text
 * or as lines a person reads. report_of does all the reading; text_of_report only reads back the
 * keys report_of wrote, so the two must agree on key names, on which keys may be null, and on
 * their types.
 */
#include "agent/process/status_report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent/base/build_settings.h"
#include "agent/base/json_text.h"
#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/config/credentials.h"
#include "agent/config/settings.h"
#include "agent/process/start_environment.h"
#include "platform/process.h"

namespace corvane {

namespace {

// No path becomes JSON null, which text_of shows as "none".
Json optional_path(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path_text(*path)) : Json(nullptr);
}

Json settings_json(const Settings& s) {
    Json value = Json::object();
    value["logs_folder"] = optional_path(s.logs_folder);
    value["upload_paused"] = s.upload_paused;
    // Unset optional settings become null, so the text can say "off" or "not chosen yet" instead
    // of a value.
    value["archive_after_minutes"] = s.archive_after_minutes ? Json(*s.archive_after_minutes) : Json(nullptr);
    value["setup_check"] = s.setup_check;
    value["share_character_data"] = s.share_character_data ? Json(*s.share_character_data) : Json(nullptr);
    // withdrawn_on is written only when present, and the text side checks for it with contains.
    if (s.addon_consent) {
        value["addon_consent"] = {{"revision", s.addon_consent->revision}, {"agreed_on", s.addon_consent->agreed_on}};
        if (s.addon_consent->withdrawn_on) value["addon_consent"]["withdrawn_on"] = *s.addon_consent->withdrawn_on;
    } else {
        value["addon_consent"] = nullptr;
    }
    value["addon_declined"] = s.addon_declined;
    value["welcomed"] = s.welcomed;
    value["start_at_login_applied"] = s.start_at_login_applied;
    return value;
}

// Three shapes: unreadable with the error text, none, or kept with the user, device and creation
// time.
Json sign_in_json(const Result<std::optional<Credentials>, CredentialsError>& kept) {
    if (!kept) return {{"state", "unreadable"}, {"error", kept.error().text()}};
    if (!kept.value()) return {{"state", "none"}};
    const Credentials& c = **kept;
    return {{"state", "kept"},
            {"user", {{"id", c.user.id}, {"display_name", c.user.display_name}}},
            {"device_name", c.device_name},
            {"created_at", c.created_at}};
}

// Each call reads the folders, settings and sign-in afresh.
Json report_of(const platform::EnvLookup& env, const std::string& server, FrontEnd front_end) {
    const ConfigFolder config = resolve_config_folder(env);
    const CredentialsFolder credentials = resolve_credentials_folder(env);
    auto executable = platform::executable_path();

    Json report = Json::object();
    report["version"] = program_version;
    report["user_agent"] = user_agent(front_end);
    report["server"] = server;
    report["config_folder"] = optional_path(config.location);
    report["credentials_folder"] = optional_path(credentials.location);
    report["log_folder"] = optional_path(log_folder(config));
    // When the executable path can't be found, only the environment decides whether this is a
    // development run.
    report["development_run"] = is_development_run(env, executable ? std::optional(executable.value()) : std::nullopt);
    // A failed read writes settings_error instead of settings, never both, and the text side
    // branches on that key.
    if (auto settings = read_settings(config)) {
        report["settings"] = settings_json(settings.value());
    } else {
        report["settings_error"] = settings.error().text();
    }
    report["sign_in"] = sign_in_json(load_credentials(credentials, server));
    return report;
}

// null gives "none", a string gives its text without quotes, a boolean gives "yes" or "no", and
// anything else gives its JSON text, so 30 gives "30".
std::string text_of(const Json& value) {
    if (value.is_null()) return "none";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    return value.dump();
}

std::string text_of_report(const Json& report) {
    std::string out;
    out += fmt::format("{}\n", text_of(report["user_agent"]));
    out += fmt::format("server: {}\n", text_of(report["server"]));
    out += fmt::format("settings folder: {}\n", text_of(report["config_folder"]));
    out += fmt::format("sign-in folder: {}\n", text_of(report["credentials_folder"]));
    out += fmt::format("log folder: {}\n", text_of(report["log_folder"]));
    out += fmt::format("development run: {}\n", text_of(report["development_run"]));
    if (report.contains("settings_error")) {
        out += fmt::format("settings: {}\n", text_of(report["settings_error"]));
    } else {
        // The get calls below rely on settings_json having written each key with the type read
        // here.
        const Json& s = report["settings"];
        out += "settings:\n";
        out += fmt::format("  logs folder: {}\n",
                           s["logs_folder"].is_null() ? "not saved (found by itself)" : text_of(s["logs_folder"]));
        out += fmt::format("  uploading: {}\n", s["upload_paused"].get<bool>() ? "paused" : "on");
        out += fmt::format("  archiving old logs: {}\n",
                           s["archive_after_minutes"].is_null()
                               ? std::string("off")
                               : fmt::format("after {} minutes", s["archive_after_minutes"].get<std::uint64_t>()));
        out += fmt::format("  setup check: {}\n", s["setup_check"].get<bool>() ? "on" : "off");
        out += fmt::format("  sharing character data: {}\n",
                           s["share_character_data"].is_null() ? "not chosen yet" : text_of(s["share_character_data"]));
        // A recorded consent replaces the declined text, so "declined" shows only when there is no
        // consent.
        std::string addon = s["addon_declined"].get<bool>() ? "declined" : "no consent recorded";
        if (!s["addon_consent"].is_null()) {
            const Json& consent = s["addon_consent"];
            addon = fmt::format("consent revision {} given on {}", consent["revision"].get<std::uint32_t>(),
                                text_of(consent["agreed_on"]));
            if (consent.contains("withdrawn_on"))
                addon += fmt::format(", withdrawn on {}", text_of(consent["withdrawn_on"]));
        }
        out += fmt::format("  logging addon: {}\n", addon);
        out += fmt::format("  welcome seen: {}\n", text_of(s["welcomed"]));
    }
    const Json& sign_in = report["sign_in"];
    // Any state other than none or unreadable is taken as kept.
    const std::string state = sign_in["state"].get<std::string>();
    if (state == "none") {
        out += "sign-in: none kept here (corvane-agent login signs in)\n";
    } else if (state == "unreadable") {
        out += fmt::format("sign-in: {}\n", text_of(sign_in["error"]));
    } else {
        // created_at is read as Unix seconds and shown as RFC 3339 UTC.
        out += fmt::format("sign-in: {} on \"{}\", since {}\n", text_of(sign_in["user"]["display_name"]),
                           text_of(sign_in["device_name"]),
                           rfc3339_utc_of_unix_seconds(sign_in["created_at"].get<std::uint64_t>()));
    }
    return out;
}
}  // namespace

std::string status_report_json(const platform::EnvLookup& env, const std::string& server, FrontEnd front_end) {
    // The report is built anew on each call.
    return json_file_text(report_of(env, server, front_end));
}

std::string status_report_text(const platform::EnvLookup& env, const std::string& server, FrontEnd front_end) {
    return text_of_report(report_of(env, server, front_end));
}

}  // namespace corvane
