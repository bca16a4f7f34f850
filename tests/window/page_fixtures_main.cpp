// Writes what the settings page test in chromium is fed: views made by the
// real builder for the situations a player meets (views/NAME.json, exactly
// the JSON the tray sends), and the built-in page as the private scheme
// serves it (responses.json: status, headers and body per request).
// Usage: window_page_fixtures FOLDER
#include <fmt/format.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "agent/window/page_files.h"
#include "tests/window/window_fixture.h"

namespace corvane::testing {
namespace {

// Builds a PlannedLog under the fixture's logs folder. The path is set before name is moved from,
// because it reads name.
PlannedLog planned(std::string name, std::uint64_t size, PlannedLogState state) {
    PlannedLog log;
    log.path = logs_folder / name;
    log.name = std::move(name);
    log.size = size;
    log.state = std::move(state);
    return log;
}

// Fourteen daily logs of 37,000,000 bytes times the day number, with days 5 and 10 marked as
// uploaded live, plus one gzip log from an archive source. This gives the picker a long list with
// mixed states.
std::vector<OlderLog> many_logs() {
    std::vector<OlderLog> logs;
    for (int day = 1; day <= 14; ++day) {
        const auto state = day % 5 == 0 ? OlderLogStateKind::UploadedLive : OlderLogStateKind::CanGo;
        logs.push_back(older_log(fmt::format("WoWCombatLog-08{:02}26_201500.txt", day + 10), {2026, 8, day + 10},
                                 static_cast<std::uint64_t>(day) * 37'000'000, state));
    }
    logs.push_back(older_log("WoWCombatLog-072526_190000.txt.gz", {2026, 7, 25}, 81'000'000, OlderLogStateKind::CanGo,
                             LogSource::WarcraftLogsArchive));
    return logs;
}

// Builds one view per player situation with the real builder, keyed by the file name it is written
// under. A null status gives the "starting" view.
std::map<std::string, std::string> views() {
    std::map<std::string, std::string> out;
    const LoginEntryView login_on{true, true, std::nullopt};
    // Every view made through write shares the version "0.10.0" and the fixture's clock; stopped
    // stays false except for the service_stopped view.
    const auto write = [&](const std::string& name, const ServiceStatus* status, const WindowState& window,
                           LoginEntryView login, std::optional<UpdateFacts> update, bool stopped = false) {
        out[name] = view_json(build_view(ViewInputs{status, stopped, &window, login, std::move(update), "0.10.0", now}));
    };

    write("starting", nullptr, {}, login_on, up_to_date());
    ServiceStatus running = signed_in_status();
    write("service_stopped", &running, {}, login_on, up_to_date(), true);

    ServiceStatus welcome = signed_in_status();
    welcome.sign_in = sign_in_status::SignedOut{};
    WindowState welcome_window;
    welcome_window.welcome = true;
    write("welcome", &welcome, welcome_window, login_on, up_to_date());
    // A desktop that shows no tray icon: the window stands for the menu, Quit included.
    ViewInputs no_icon{&welcome, false, &welcome_window, login_on, up_to_date(), "0.10.0", now};
    // write can't clear icon_shown, so this view builds its ViewInputs directly.
    no_icon.icon_shown = false;
    out["welcome_no_icon"] = view_json(build_view(no_icon));

    // The addon offered, then installed with a notice come meanwhile above
    // every card: the Install button's card must stay where it was.
    ServiceStatus offered = signed_in_status();
    write("addon_offered", &offered, {}, login_on, up_to_date());
    ServiceStatus installed = signed_in_status();
    installed.addon = AddonStatus{AddonState{AddonState::Kind::Current, ""}, "1.3.0"};
    installed.problem = Problem{Problem::Kind::ServerUnreachable, "timed out"};
    write("addon_installed", &installed, {}, login_on, up_to_date());

    ServiceStatus signing_in = signed_in_status();
    signing_in.sign_in = sign_in_status::SigningIn{"WDJB-MJHT", "https://corvane.example/device"};
    signing_in.problem = Problem{Problem::Kind::ServerUnreachable, "timed out"};
    write("signing_in", &signing_in, {}, login_on, up_to_date());

    ServiceStatus picker = signed_in_status();
    picker.older_logs.listing = many_logs();
    WindowState picked;
    // Ticks the first listed log; the selection is keyed by path, which ties the tick to that log.
    picked.selection.ticks[picker.older_logs.listing[0].path] = true;
    picked.selection.visibility = Visibility::Private;
    write("picker", &picker, picked, login_on, up_to_date());
    // The same window is written again after one and then after two scroll requests to the upload
    // section.
    picked.request_scroll("upload");
    write("picker_scroll_1", &picker, picked, login_on, up_to_date());
    picked.request_scroll("upload");
    write("picker_scroll_2", &picker, picked, login_on, up_to_date());

    ServiceStatus uploading = signed_in_status();
    BackfillProgress run;
    run.status = backfill_status::Running{};
    // One log in each plan state: fully uploaded, 30,000,000 of 74,000,000 bytes up, waiting, and
    // passed over as not a combat log.
    run.plan = {planned("WoWCombatLog-081126_201500.txt", 37'000'000, planned_log_state::Uploaded{37'000'000}),
                planned("WoWCombatLog-081226_201500.txt", 74'000'000, planned_log_state::Uploading{30'000'000}),
                planned("WoWCombatLog-081326_201500.txt", 111'000'000, planned_log_state::Waiting{}),
                planned("notes.txt", 10, planned_log_state::PassedOver{{PassOverKind::NotACombatLog, ""}})};
    run.retrying = true;
    uploading.older_logs.run = run;
    write("uploading", &uploading, {}, login_on, up_to_date());

    ServiceStatus finished = signed_in_status();
    // The finished view reuses the running run. The second log is now fully up, the third is named
    // as unreadable, and the passed-over file is listed by its path.
    run.status = backfill_status::Finished{{{"WoWCombatLog-081326_201500.txt", "the gzip stream is damaged"}}};
    run.plan[1].state = planned_log_state::Uploaded{74'000'000};
    run.passed_over = {{logs_folder / "notes.txt", {PassOverKind::NotACombatLog, ""}}};
    run.visibility = "party";
    run.page_address = "https://corvane.example/uploads/7";
    run.retrying = false;
    finished.older_logs.run = run;
    // As in the section tests, the two counts are logs gone up and logs still to go, here 2 and 1.
    finished.older_logs.carry_on = CarryOnOffer{"party", 2, 1};
    write("finished_carry_on", &finished, {}, login_on, up_to_date());

    ServiceStatus everything_on = signed_in_status();
    everything_on.logs_folder.found_by.reset();
    everything_on.archiving_on = true;
    everything_on.setup_check_on = true;
    everything_on.setup_check =
        SetupFacts{std::string("11.2.5.63704"), setup::AdvancedLogging::Off, setup::NotInstalled{},
                   std::vector<setup::RecentCharacter>{}, {setup::NotInstalled{}, setup::NotInstalled{}}};
    everything_on.addon = AddonStatus{AddonState{AddonState::Kind::Current, ""}, "1.3.0"};
    everything_on.character_data = CharacterDataStatus{std::nullopt, 2, now - std::chrono::seconds(400), true};
    // An update in the Ready state holds a shared pointer to the verified update, so this view
    // covers the ready-to-install state.
    UpdateFacts ready{update_state::Ready{std::make_shared<const VerifiedUpdate>(VerifiedUpdate{"0.11.0", "", ""})},
                      false, std::nullopt, "Corvane 0.11.0 is ready to install", "updates.corvane.example"};
    write("everything_on", &everything_on, {}, {true, false, "the autostart folder can't be written"}, ready);

    // Markup in a folder's name must show as text, never as markup.
    ServiceStatus odd_folder = signed_in_status();
    odd_folder.logs_folder = {LogsFolderStatus::State::NotFound, std::nullopt, std::nullopt};
    odd_folder.addon.reset();
    odd_folder.character_data.reset();
    WindowState odd_window;
    odd_window.pending_folder = pending_folder_of(
        chosen_folder::Usable{"/games/<img src=x onerror=alert(1)>/Logs", chosen_folder::Usable::State::LogsWithoutLogsYet},
        std::nullopt);
    // After pending_folder_of has filled the pending entry, its folder value is cleared, leaving
    // only the rest of the entry.
    odd_window.pending_folder->folder.reset();
    write("folder_not_found", &odd_folder, odd_window, {false, false, std::nullopt}, std::nullopt);
    return out;
}

// ordered_json keeps insertion order, so the headers appear in the order the answer lists them,
// each as a key of one "headers" object.
nlohmann::ordered_json response_json(const PageAnswer& answer) {
    nlohmann::ordered_json json;
    json["status"] = answer.status;
    json["body"] = std::string(answer.body);
    for (const auto& [name, value] : answer.headers) json["headers"][std::string(name)] = std::string(value);
    return json;
}

// Writes views/NAME.json for every view, then responses.json keyed by "METHOD path" for five GET
// paths and one POST. create_directories makes the folder itself as well.
int run(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "views");
    for (const auto& [name, json] : views()) {
        // Each stream is a temporary closed at the end of its statement, so each file is complete
        // before the next is opened.
        std::ofstream(folder / "views" / (name + ".json"), std::ios::binary) << json;
    }
    nlohmann::ordered_json responses;
    for (const char* path : {"/", "/index.html", "/settings.css", "/settings.js", "/favicon.ico"}) {
        responses["GET " + std::string(path)] = response_json(answer_page_request("GET", path));
    }
    responses["POST /"] = response_json(answer_page_request("POST", "/"));
    // dump(2) indents by two spaces, while each view's JSON is written exactly as view_json
    // returned it.
    std::ofstream(folder / "responses.json", std::ios::binary) << responses.dump(2);
    return 0;
}

}  // namespace
}  // namespace corvane::testing

// A wrong number of arguments prints the usage line and exits with 2; otherwise the exit code is
// run's.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: window_page_fixtures FOLDER\n";
        return 2;
    }
    return corvane::testing::run(argv[1]);
}
