/*
 * Reports the game's account files of character data and records the player's choice to share it.
 * `report_json` reads the kept sign-in and the character-data state file, then checks each account
 * file in the logs folder. It compares the file's SHA-256 with the newest record sent for this
 * server and user, and gives a reason for any file that waits. `print_text` renders that same JSON
 * as lines, so text and JSON output can't disagree. Failures to read the credentials or the state
 * file become report fields rather than a failed command.
 */
#include "cli/characters_command.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent/base/json_text.h"
#include "agent/base/sha256.h"
#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/character/account_files.h"
#include "agent/character/character_data_state.h"
#include "agent/character/character_send.h"
#include "agent/config/credentials.h"
#include "cli/game_target.h"
#include "cli/settings_edit.h"

namespace corvane::cli {

namespace {

// Why a file that differs from what went up isn't going up, the most pressing reason first.
std::optional<std::string> pass_wide_wait(const GameTarget& target,
                                          const Result<std::optional<Credentials>, CredentialsError>& kept,
                                          const std::optional<std::string>& state_error) {
    // Anything but an explicit true blocks sending, so a setting never chosen counts as off, as
    // the text output says.
    if (target.settings.share_character_data != true) {
        return "sharing character data is off: corvane-agent characters share on turns it on";
    }
    // The order sets which reason shows: sharing off, then a credentials error, then not signed
    // in, then a state-file error.
    if (!kept) return kept.error().text();
    if (!*kept) return "not signed in: corvane-agent login signs in";
    if (state_error) return *state_error;
    return std::nullopt;
}

Json report_json(const CliContext& context, const std::string& server, const ConfigFolder& config,
                 const GameTarget& target) {
    // A credentials failure does not stop the report; it appears as not signed in and as the wait
    // reason.
    const auto kept = load_credentials(resolve_credentials_folder(context.env), server);
    const auto state_path = character_data_state_path(*config.location);
    const auto state = read_character_data_state(state_path);
    const std::optional<std::string> state_error = state ? std::nullopt : std::optional(state.error().text());

    Json report = Json::object();
    report["sharing"] =
        target.settings.share_character_data ? Json(*target.settings.share_character_data) : Json(nullptr);
    report["signed_in"] = kept && *kept ? Json((*kept)->user.display_name) : Json(nullptr);
    report["server"] = server;
    report["logs_folder"] = target.logs ? Json(path_text(target.logs->logs_folder)) : Json(nullptr);
    report["state_file"] = path_text(state_path);
    report["state_error"] = state_error ? Json(*state_error) : Json(nullptr);
    const auto waits_for_all = pass_wide_wait(target, kept, state_error);

    Json files = Json::array();
    // No logs folder found means no account files, which prints as "none".
    const auto listed = target.logs ? list_account_files(target.logs->logs_folder) : std::vector<AccountFile>{};
    for (const auto& file : listed) {
        Json item = Json::object();
        item["account"] = file.account;
        item["path"] = path_text(file.path);
        // The file id comes from the state file's map keyed by account name. There is no id when
        // the state couldn't be read or the account has none yet.
        const std::string* id = nullptr;
        if (state) {
            if (auto found = state->ids.find(file.account); found != state->ids.end()) id = &found->second;
        }
        item["file_id"] = id ? Json(*id) : Json(nullptr);
        // A sent record needs the state, an id and a signed-in user. It is the newest one for that
        // server, user and file.
        const SentRecord* sent =
            state && id && kept && *kept ? state->newest((*kept)->server, (*kept)->user.id, *id) : nullptr;
        item["sent"] = sent ? Json{{"at", rfc3339_utc_of_unix_seconds(sent->at)},
                                   {"size", sent->size},
                                   {"sha256", sent->sha256}}
                            : Json(nullptr);
        auto bytes = read_character_file(file.path);
        std::optional<std::string> waits;
        // An account file that can't be read waits with its read error as the reason, and gets no
        // size or hash.
        if (!bytes) {
            waits = bytes.error().text;
        } else {
            item["size"] = bytes->size();
            item["sha256"] = sha256_hex(*bytes);
            // A file waits only when it never went up or its hash differs. A reason that holds for
            // every file then takes the place of the generic one.
            if (!sent || sent->sha256 != item["sha256"].get<std::string>()) {
                waits = waits_for_all.value_or(
                    "changed since it last went up: the running agent sends it once the game has left it alone "
                    "for 5 seconds");
            }
        }
        item["waits"] = waits ? Json(*waits) : Json(nullptr);
        files.push_back(std::move(item));
    }
    report["account_files"] = std::move(files);
    return report;
}

void print_text(std::ostream& out, const Json& report) {
    const auto text = [](const Json& value, const char* none) {
        // Null prints as the given placeholder, strings as their text, and anything else as its
        // JSON.
        return value.is_null() ? std::string(none) : value.is_string() ? value.get<std::string>() : value.dump();
    };
    out << fmt::format("sharing character data: {}\n", report["sharing"].is_null()     ? "not chosen yet (off)"
                                                       : report["sharing"].get<bool>() ? "on"
                                                                                       : "off");
    out << fmt::format("signed in: {}\n", text(report["signed_in"], "no"));
    out << fmt::format("logs folder: {}\n", text(report["logs_folder"], "not found"));
    if (!report["state_error"].is_null()) out << fmt::format("state: {}\n", text(report["state_error"], ""));
    const Json& files = report["account_files"];
    if (files.empty()) out << "account files: none (the addon writes one per game account once you play)\n";
    for (const Json& file : files) {
        out << fmt::format("account {}: {}\n", text(file["account"], ""), text(file["path"], ""));
        out << fmt::format("  id: {}\n", text(file["file_id"], "none yet (made when it first goes up)"));
        if (file["sent"].is_null()) {
            out << "  sent: never\n";
        } else {
            out << fmt::format("  sent: {} ({} bytes, sha256 {})\n", text(file["sent"]["at"], ""),
                               file["sent"]["size"].get<std::uint64_t>(),
                               file["sent"]["sha256"].get<std::string>().substr(0, 8));
        }
        out << fmt::format("  {}\n", file["waits"].is_null() ? "up to date" : "waits: " + text(file["waits"], ""));
    }
}

}  // namespace

// Returns exit_ok whenever the report could be built, even when every file waits.
int characters_status_command(const CliContext& context, bool as_json) {
    const auto found = config_folder_or_say(context);
    if (!found) return exit_failed;
    const ConfigFolder& config = *found;
    const auto server = server_or_say(context);
    if (!server) return exit_failed;
    const auto target = game_target(context, config);
    if (!target) return exit_failed;
    const Json report = report_json(context, *server, config, *target);
    if (as_json) {
        context.out << json_file_text(report);
    } else {
        print_text(context.out, report);
    }
    return exit_ok;
}

int characters_share_command(const CliContext& context, bool share) {
    const auto found = config_folder_or_say(context);
    if (!found) return exit_failed;
    const ConfigFolder& config = *found;
    // The setting is written whichever way it was; the helper reports its own failure on the error
    // stream.
    if (!edit_settings_or_say(context, config, [&](Settings& settings) { settings.share_character_data = share; })) {
        return exit_failed;
    }
    context.out << fmt::format("sharing character data turned {}\n", share ? "on" : "off");
    return exit_ok;
}

}  // namespace corvane::cli
