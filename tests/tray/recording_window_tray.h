// The tray as the settings window sees it: its answers set by the test,
// what the window asked of it recorded (commands as short texts).
#pragma once

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/app/settings_window.h"
#include "agent/base/overloaded.h"
#include "tests/window/window_fixture.h"

namespace corvane::testing {

// Commands become short texts so tests can compare lists of strings. File lists keep only each
// file's name, so expected texts don't depend on the folder, and any other command becomes
// "other".
inline std::string command_text(const ServiceCommand& command) {
    return std::visit(
        Overloaded{
            [](const command::SignIn&) { return std::string("SignIn"); },
            [](const command::SetWelcomed&) { return std::string("SetWelcomed"); },
            [](const command::SetArchiving& c) { return fmt::format("SetArchiving {}", c.on); },
            [](const command::SetLogsFolder& c) { return "SetLogsFolder " + c.folder.string(); },
            [](const command::ListOlderLogs& c) {
                std::string text = "ListOlderLogs";
                for (const auto& file : c.extra_files) text += " " + file.filename().string();
                return text;
            },
            [](const command::UploadOlderLogs& c) {
                std::string text = "UploadOlderLogs";
                for (const auto& file : c.files) text += " " + file.filename().string();
                return text;
            },
            [](const auto&) { return std::string("other"); },
        },
        command);
}

// The fields before the overrides are the answers the test sets before the window asks. The
// vectors and counters record what the window asked, in order.
class RecordingTray final : public SettingsWindow::Mediator {
public:
    std::optional<ServiceStatus> shown_status;
    bool stopped = false;
    bool icon = true;
    // set_start_at_login below writes this view's on flag, so a later login() shows the switch as
    // the window last set it.
    LoginEntryView login_view{true, false, std::nullopt};
    std::vector<std::string> sent;
    std::vector<std::string> lines;
    // One list for every request that isn't a service command, so a test can check their order
    // across kinds.
    std::vector<std::string> asked;  // pickers, switches, addresses, updates
    int changes = 0;
    bool dialog = false;
    // An empty answer is what the window receives when the picker is cancelled.
    std::optional<ChosenFolder> folder_answer;
    std::vector<std::filesystem::path> logs_answer;
    // Runs inside either picker before its answer is returned, letting a test act while the dialog
    // is open, such as closing the window.
    std::function<void()> while_picking;

    // Null when no status is set.
    const ServiceStatus* status() const override { return shown_status ? &*shown_status : nullptr; }
    bool service_stopped() const override { return stopped; }
    bool icon_shown() const override { return icon; }
    void quit_chosen() override { asked.push_back("quit"); }
    void send(ServiceCommand command) override { sent.push_back(command_text(command)); }
    LoginEntryView login() const override { return login_view; }
    void set_start_at_login(bool on) override {
        // Records the request and then updates login_view, so the next login() call reflects it.
        asked.push_back(fmt::format("start at login {}", on));
        login_view.on = on;
    }
    // The update facts are fixed at up_to_date(), so no test here sees an update offered.
    std::optional<UpdateFacts> update_facts() const override { return testing::up_to_date(); }
    void set_auto_update(bool on) override { asked.push_back(fmt::format("auto update {}", on)); }
    void check_for_updates() override { asked.push_back("check for updates"); }
    void install_update(const std::string& reason) override { asked.push_back("install update: " + reason); }
    std::optional<ChosenFolder> choose_logs_folder() override {
        asked.push_back("folder picker");
        if (while_picking) while_picking();
        return folder_answer;
    }
    std::vector<std::filesystem::path> choose_older_logs() override {
        asked.push_back("logs picker");
        if (while_picking) while_picking();
        return logs_answer;
    }
    bool dialog_open() const override { return dialog; }
    Status open_address(const std::string& address) override {
        asked.push_back("open " + address);
        // Every address fails after being recorded, so tests can check the line the window logs on
        // failure.
        return fail_text("no browser here");
    }
    void window_changed() override { ++changes; }
    void log(const std::string& line) override { lines.push_back(line); }
    // A fixed clock from the window fixture, so any time the window shows is the same on every
    // run.
    WallTime now() const override { return testing::now; }
};

}  // namespace corvane::testing
