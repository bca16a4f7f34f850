// The settings window on the tray's side: whether it can open, its life
// (open, raise, close, the welcome, a host that ends), the window's own state
// (older-logs selection, pending folder, scroll request), building and
// sending views, and acting on the page's messages. Everything it needs of
// the tray comes through the Mediator, which the tray implements; the window
// itself is drawn by a SettingsHost. Runs on the UI thread only. A host that
// can't be started or fails bars the window for the run (the menu keeps the
// settings); one that ends unexpectedly is logged and can be opened again.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/app/settings_host.h"
#include "agent/autostart/start_at_login.h"
#include "agent/game/chosen_folder.h"
#include "agent/service/service_command.h"
#include "agent/service/service_status.h"
#include "agent/update/update_view.h"
#include "agent/window/view_builder.h"
#include "agent/window/window_actions.h"
#include "agent/window/window_state.h"

namespace corvane {

// Whether the settings window can be shown. Without one in this program the
// menu keeps the settings itself and says nothing more.
enum class SettingsAvailability { CanOpen, NeedsWebView, CantOpen, NoWindow };

class SettingsWindow {
public:
    // The tray as the window sees it.
    class Mediator {
    public:
        virtual ~Mediator() = default;
        virtual const ServiceStatus* status() const = 0;  // none before the first
        virtual bool service_stopped() const = 0;
        // Whether a panel or tray shows the icon: without one the window is
        // the only way in, and offers Quit.
        virtual bool icon_shown() const = 0;
        virtual void quit_chosen() = 0;
        virtual void send(ServiceCommand command) = 0;
        virtual LoginEntryView login() const = 0;
        // Switches starting at login and refreshes the menu.
        virtual void set_start_at_login(bool on) = 0;
        virtual std::optional<UpdateFacts> update_facts() const = 0;
        virtual void set_auto_update(bool on) = 0;
        virtual void check_for_updates() = 0;
        virtual void install_update(const std::string& reason) = 0;
        // The folder picker of the menu's "Change folder…", which checks the
        // choice and sends it; none when cancelled or another dialog was open.
        virtual std::optional<ChosenFolder> choose_logs_folder() = 0;
        // The combat logs picker; none when cancelled or another dialog was open.
        virtual std::vector<std::filesystem::path> choose_older_logs() = 0;
        virtual bool dialog_open() const = 0;
        virtual Status open_address(const std::string& address) = 0;
        // The window opened, closed or can't open: the menu changes.
        virtual void window_changed() = 0;
        virtual void log(const std::string& line) = 0;
        virtual WallTime now() const = 0;
    };

    // host: none when this program has no window; web_view_found: the
    // start-up check's verdict.
    SettingsWindow(Mediator& tray, SettingsHost* host, bool web_view_found, std::string version);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    SettingsAvailability availability() const;
    bool is_open() const { return open_; }
    // Opens the window or brings it forward.
    void open(bool welcome = false);
    // The menu's "Upload older logs…": the upload section brought into view.
    void open_at_upload();
    // Closes the window if it is open (the quit sequence, an update).
    void close();
    // A change of state: the open window gets the new view if it differs.
    void refresh() { render(false); }
    // The loop's timed wake while the window is open: logs put in the folder
    // since show in the older-logs list (the listing reads names, dates and
    // sizes only).
    void list_older_logs_again();

    // The view as it would be sent now (for tests and the quit-free checks).
    View current_view() const;

private:
    void render(bool force);
    void on_page_message(const std::string& text);
    void act(const WindowDecision& decision);
    void host_gone(const std::string& line, bool bar);
    void forget();

    Mediator& tray_;
    SettingsHost* host_;
    bool web_view_found_;
    bool barred_ = false;
    bool open_ = false;
    // The page has loaded and asked for its view; nothing is sent before.
    bool page_ready_ = false;
    std::string version_;
    WindowState state_;
    std::optional<std::string> last_json_;
    // Bumped at every opening, so events of an earlier window are ignored.
    unsigned generation_ = 0;
};

}  // namespace corvane
