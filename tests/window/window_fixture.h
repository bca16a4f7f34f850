// Service statuses and view inputs for the settings window's tests: a
// player signed in with a logs folder found, changed by each test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "agent/window/view_builder.h"

namespace corvane::testing {

inline const std::filesystem::path logs_folder{"/home/ayla/Games/wow/drive_c/World of Warcraft/_retail_/Logs"};

inline WallTime at(int days, int seconds = 0) {
    return WallTime{} + std::chrono::hours(24 * days) + std::chrono::seconds(seconds);
}
inline const WallTime now = at(20000);

inline ServiceStatus signed_in_status() {
    ServiceStatus status;
    status.sign_in = sign_in_status::SignedInAs{"Ayla", true};
    status.dashboard_url = "https://corvane.example/live/abc";
    status.logs_folder = {LogsFolderStatus::State::FoundWithLog, logs_folder,
                          SearchSource{SearchSource::Kind::UsualFolder, "", "", "/home/ayla/Games/wow", ""}};
    status.addon = AddonStatus{AddonState{AddonState::Kind::NotInstalled, ""}, std::nullopt};
    status.character_data = CharacterDataStatus{};
    status.older_logs.listed = true;
    status.older_logs.season_start = "2026-08-18";
    return status;
}

inline OlderLog older_log(std::string name, LogDate date, std::uint64_t size,
                          OlderLogStateKind state = OlderLogStateKind::CanGo,
                          LogSource source = LogSource::LogsFolder) {
    OlderLog log;
    log.path = logs_folder / name;
    log.name = std::move(name);
    log.date = date;
    log.size = size;
    log.source = source;
    log.state.kind = state;
    return log;
}

inline UpdateFacts up_to_date() {
    return UpdateFacts{update_state::UpToDate{now - std::chrono::seconds(7300)}, true, std::nullopt, std::nullopt,
                       "updates.corvane.example:443"};
}

inline View view_of(const ServiceStatus& status, const WindowState& window = {},
                    LoginEntryView login = {true, false, std::nullopt},
                    std::optional<UpdateFacts> update = up_to_date()) {
    return build_view(ViewInputs{&status, false, &window, login, std::move(update), "0.10.0", now});
}

// Every text of a section, its blocks included, one after another.
std::vector<std::string> texts_of(const Section& section);
// The labels of every button of a section (its row and its button blocks), with "(off)" after disabled ones.
std::vector<std::string> buttons_of(const Section& section);

}  // namespace corvane::testing

namespace corvane {
inline void PrintTo(const Line& line, std::ostream* out) {
    *out << '"' << line.text << "\" tone " << static_cast<int>(line.tone) << (line.mono ? " mono" : "");
}
inline void PrintTo(const Button& button, std::ostream* out) {
    *out << '"' << button.label << "\" " << message_json(button.message) << (button.primary ? " primary" : "")
         << (button.enabled ? "" : " disabled");
}
}  // namespace corvane
