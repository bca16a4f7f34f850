// The tray's event loop without a toolkit: what happens at the loop's start,
// for each status, each menu pick, a request to end, the service ending and
// each timed wake-up. Owns the service's handle, the last status, the menu
// shown and the start-at-login entry; draws and asks through a TrayFace.
// Runs on the UI thread only, except menu_dropped(), which the toolkit's
// menu handler may call from wherever it runs. Owns the self-update too, and
// is all the Updater sees of the program (its Mediator). Every failure is
// logged; only the face's icon failing at start ends the loop early.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agent/app/another_start.h"
#include "agent/app/settings_window.h"
#include "agent/app/tray_face.h"
#include "agent/app/upload_activity.h"
#include "agent/app/welcome_decision.h"
#include "agent/autostart/start_at_login.h"
#include "agent/process/program_log.h"
#include "agent/service/service_thread.h"
#include "agent/service/ui_hop.h"
#include "agent/update/updater.h"

namespace corvane {

struct TrayAppConfig {
    std::string version;
    std::shared_ptr<ProgramLog> log;
    std::shared_ptr<const Clock> clock;
    std::optional<ServiceConfig> service;  // none: the service isn't started (tests of the loop alone)
    LoginEntry login;
    std::string home_folder;  // taken out of the support zip's texts
    std::string system;       // "linux x86_64"
    std::optional<std::filesystem::path> save_folder;  // where the support zip is proposed
    // The settings window's host; none: the menu keeps the settings.
    SettingsHost* settings_host = nullptr;
    bool web_view_found = true;  // the start-up check's verdict
    bool settings_in_browser = false;  // the host is the player's browser (the menu says so)
    WelcomeDecision welcome = WelcomeDecision::Nothing;
    // The self-update; none: the menu offers no updates.
    std::optional<UpdaterSetup> update;
};

class TrayApp : public std::enable_shared_from_this<TrayApp>,
                private SettingsWindow::Mediator,
                private Updater::Mediator {
public:
    TrayApp(TrayAppConfig config, TrayFace& face, std::shared_ptr<UiThread> ui);
    ~TrayApp() override;

    // The loop's first wake-up: the icon with its provisional menu, then the service.
    void start();
    void apply_status(const ServiceStatus& status);
    void service_ended(bool faulted);
    void menu_chosen(const std::string& id);
    void asked_to_end();
    // The system ends the loop (the session ends): the quit sequence, once.
    void loop_destroyed();
    void timer();
    bool ending() const { return ending_; }
    // Corvane was started again on these settings: with no icon on screen
    // the settings window opens (or comes forward), the only way in.
    AnotherStart another_start();

    // Whether the menu handler drops this pick: a command that opens a dialog
    // while one is open. Callable from any thread.
    bool menu_dropped(const std::string& id) const;

    bool settings_open() const { return settings_.is_open(); }
    const SettingsWindow& settings_window() const { return settings_; }

private:
    // The settings window and the self-update both log through the tray.
    void log(const std::string& line) override { config_.log->write(line); }

    // What the self-update asks of the tray: what a ready update waits on,
    // whether it may install now, the service stopped (true when it ended
    // within limit; else its thread is left behind and ends when it can) and
    // started again after an installation that couldn't start, the loop ended
    // once the installer runs, and the system's part of an installation.
    WaitFacts wait_facts() const override;
    bool busy() const override { return ending_ || dialog_open_.load(); }
    void refresh() override { recompute(); }
    void close_settings() override { settings_.close(); }
    bool stop_service(Duration limit) override;
    Status start_service() override;
    void end_program() override { quit(); }
    Status start_worker(std::function<void()> work) override;
    Status start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_folder) override;
    Result<std::filesystem::path> temporary_folder() override;

    // What the settings window asks of the tray.
    const ServiceStatus* status() const override { return status_ ? &*status_ : nullptr; }
    bool dialog_open() const override { return dialog_open_.load(); }
    bool service_stopped() const override { return service_gone_; }
    bool icon_shown() const override { return icon_shown_; }
    void quit_chosen() override;
    LoginEntryView login() const override { return config_.login.view(); }
    void set_start_at_login(bool on) override;
    std::optional<UpdateFacts> update_facts() const override;
    void set_auto_update(bool on) override;
    void check_for_updates() override;
    void install_update(const std::string& reason) override;
    std::optional<ChosenFolder> choose_logs_folder() override;
    std::vector<std::filesystem::path> choose_older_logs() override;
    Status open_address(const std::string& address) override { return face_.open(address); }
    void window_changed() override { recompute(); }
    WallTime now() const override { return config_.clock->wall(); }

    Status spawn_service();
    std::unique_ptr<ServiceHandle> take_service();
    void send(ServiceCommand command) override;
    void recompute();
    void reapply_shown();
    TrayInputs inputs() const;
    void schedule_wake();
    void quit();
    // A box, or a chooser's pick; when none could be shown the reason is
    // logged and it counts as declined or cancelled (the player chose nothing).
    bool show_box(const std::string& title, const BoxText& text, const std::optional<TrayFace::Buttons>& buttons);
    std::optional<std::filesystem::path> chooser_pick(Result<std::optional<std::filesystem::path>> chosen);

    // The folder picker and the check of its choice, inside a dialog already taken.
    std::optional<ChosenFolder> pick_logs_folder();
    void change_folder();
    void install_addon();
    void toggle_archive();
    void save_logs();
    void sign_out();

    TrayAppConfig config_;
    TrayFace& face_;
    std::shared_ptr<UiThread> ui_;
    std::unique_ptr<ServiceHandle> handle_;
    std::optional<ServiceConfig> service_config_;  // kept to start the service again
    int service_run_ = 0;                           // which spawn's end is awaited
    std::optional<ServiceStatus> status_;
    std::optional<MenuModel> shown_;
    UploadActivity activity_;
    bool service_gone_ = false;
    bool ending_ = false;
    // As the face last told: at start, and at each start of another Corvane.
    bool icon_shown_ = true;
    std::atomic<bool> dialog_open_{false};
    SettingsWindow settings_;
    std::unique_ptr<Updater> updater_;  // after what its Mediator calls use
};

}  // namespace corvane
