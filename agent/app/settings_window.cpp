/*
 * Keeps the tray's side of the settings window. The window is opened through a SettingsHost, and
 * each host event is wrapped so that only events from the current opening get through. Views are
 * built from the Mediator's facts and sent only after the page reports ready. A view is not sent
 * again when its JSON equals the last one sent, unless the render is forced. Page messages go
 * through parse_message and decide(), and act() carries out the decision through the Mediator. A
 * host that can't start, or one that fails, bars the window for the run, and every ending resets
 * the per-opening state with forget().
 */
#include "agent/app/settings_window.h"

#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/window/message.h"
#include "agent/window/window_actions.h"

namespace corvane {

SettingsWindow::SettingsWindow(Mediator& tray, SettingsHost* host, bool web_view_found, std::string version)
    : tray_(tray), host_(host), web_view_found_(web_view_found), version_(std::move(version)) {}

SettingsWindow::~SettingsWindow() {
    // The host is closed only while a window is open. SettingsHost::close promises that no event
    // follows it, so none reaches this object once it is gone.
    if (open_) host_->close();
}

SettingsAvailability SettingsWindow::availability() const {
    // Without the web view the menu offers it, whether or not this program has a window to show it in.
    if (!web_view_found_) return SettingsAvailability::NeedsWebView;
    // Checked after the web view, so a program with no host but a missing web view still reports
    // NeedsWebView.
    if (!host_) return SettingsAvailability::NoWindow;
    // barred_ is only ever set, never cleared, so a window that failed once stays CantOpen for the
    // rest of the run.
    if (barred_) return SettingsAvailability::CantOpen;
    return SettingsAvailability::CanOpen;
}

View SettingsWindow::current_view() const {
    // Each input is read from the tray at the moment of the call. Two calls can therefore give
    // different views when the tray's facts change between them.
    ViewInputs inputs;
    inputs.status = tray_.status();
    inputs.service_stopped = tray_.service_stopped();
    inputs.icon_shown = tray_.icon_shown();
    inputs.window = &state_;
    inputs.start_at_login = tray_.login();
    inputs.update = tray_.update_facts();
    inputs.version = version_;
    inputs.now = tray_.now();
    return build_view(inputs);
}

void SettingsWindow::open(bool welcome) {
    // An open window is only raised, and a welcome request does not change its state.
    if (open_) {
        host_->raise();
        return;
    }
    if (availability() != SettingsAvailability::CanOpen) return;
    state_.welcome = welcome;
    // Each opening gets a new generation. Suppose a closed event from opening 3 arrives after
    // opening 4 has begun: current() sees generation_ 4 and drops it. It also drops anything that
    // arrives once open_ is false.
    const unsigned generation = ++generation_;
    const auto current = [this, generation] { return open_ && generation_ == generation; };
    SettingsHost::Events events;
    events.page_message = [this, current](const std::string& text) {
        if (current()) on_page_message(text);
    };
    events.log = [this, current](const std::string& line) {
        if (current()) tray_.log(line);
    };
    events.closed = [this, current] {
        if (current()) close();
    };
    events.failed = [this, current](const std::string& why) {
        if (current()) host_gone(fmt::format("can't open the settings window ({}): the menu keeps the settings", why), true);
    };
    events.ended = [this, current](const std::string& why) {
        if (current()) {
            host_gone(fmt::format("the settings window ended unexpectedly ({}): Settings… opens it again", why), false);
        }
    };
    // Set before the host starts, so current() already holds for any event the host delivers once
    // it has started.
    open_ = true;
    if (auto started = host_->open(std::move(events)); !started) {
        // A start that fails bars the window for the run, logs the host's error and tells the
        // menu.
        open_ = false;
        barred_ = true;
        tray_.log(fmt::format("can't open the settings window ({}): the menu keeps the settings", started.error().text));
        forget();
        tray_.window_changed();
        return;
    }
    tray_.log(welcome ? "the welcome opened" : "the settings window opened");
    tray_.window_changed();
    // Marks the player as welcomed as soon as the welcome opens, not when it is closed.
    if (welcome) tray_.send(command::SetWelcomed{});
    // open_ is checked again because the calls above go back into the tray, which may have closed
    // the window.
    if (open_) tray_.send(state_.selection.list_command());
    // The page asks for its first view once it has loaded ("ready").
}

// The scroll request lives in state_. When the window is closed, open() starts a window whose
// first view carries the request. When it is open, the request is rendered now and open() then
// only raises the window.
void SettingsWindow::open_at_upload() {
    if (availability() != SettingsAvailability::CanOpen) return;
    state_.request_scroll("upload");
    if (open_) {
        tray_.send(state_.selection.list_command());
        render(false);
    }
    open();
}

// The timer calls this whether or not a window is open, so the listing is asked for only while one
// is.
void SettingsWindow::list_older_logs_again() {
    if (open_) tray_.send(state_.selection.list_command());
}

void SettingsWindow::close() {
    // Closing twice is harmless: the second call finds open_ false and returns.
    if (!open_) return;
    open_ = false;
    host_->close();
    tray_.log("the settings window closed");
    forget();
    tray_.window_changed();
}

// Like close(), except that it can bar the window and logs the given line. An earlier bar is kept,
// because bar can only add one. The host is closed even though it has already ended or failed.
void SettingsWindow::host_gone(const std::string& line, bool bar) {
    open_ = false;
    barred_ = barred_ || bar;
    host_->close();
    tray_.log(line);
    forget();
    tray_.window_changed();
}

// Drops everything tied to one opening. Clearing last_json_ means the next page's first view is
// always sent, and clearing page_ready_ holds views back until that page is ready.
void SettingsWindow::forget() {
    state_ = WindowState{};
    last_json_.reset();
    page_ready_ = false;
}

void SettingsWindow::render(bool force) {
    // Nothing is sent before the page's ready message.
    if (!open_ || !page_ready_) return;
    const std::string json = view_json(current_view());
    if (!force && last_json_ == json) return;
    // A send that fails leaves last_json_ unchanged, so the next unforced render tries the same
    // view again.
    if (auto sent = host_->render(json); !sent) {
        tray_.log(fmt::format("can't send the settings window its view: {}", sent.error().text));
        return;
    }
    last_json_ = json;
}

void SettingsWindow::on_page_message(const std::string& text) {
    auto message = parse_message(text);
    if (!message) {
        tray_.log(fmt::format("a message from the settings window ignored: not a message: {}", message.error().text));
        return;
    }
    // The two that open a native dialog wait for the one that is open; the
    // view goes again so the page gives the control back.
    const bool opens_dialog =
        std::holds_alternative<message::ChangeFolder>(*message) || std::holds_alternative<message::ChooseLogs>(*message);
    if (opens_dialog && tray_.dialog_open()) {
        render(true);
        return;
    }
    // Ready marks the page ready before the decision, so the render at the end sends the page its
    // first view.
    if (std::holds_alternative<message::Ready>(*message)) page_ready_ = true;
    const View view = current_view();
    const WindowDecision decision = decide(*message, view, state_, tray_.status());
    act(decision);
    // Every other decision ends with a forced render, so the page sees the result even when the
    // JSON is unchanged.
    if (!std::holds_alternative<window_action::Close>(decision.action)) render(true);
}

void SettingsWindow::act(const WindowDecision& decision) {
    // The decision's log lines are written before its action runs.
    for (const auto& line : decision.log_lines) tray_.log(line);
    std::visit(Overloaded{
                   [](const window_action::Render&) {},
                   [this](const window_action::Close&) { close(); },
                   [this](const window_action::Send& send) { tray_.send(send.command); },
                   [this](const window_action::PickFolder&) {
                       std::optional<std::filesystem::path> in_use;
                       // The folder in use is read before the picker, which may itself send a new
                       // folder.
                       if (const auto* status = tray_.status()) in_use = status->logs_folder.path;
                       const auto chosen = tray_.choose_logs_folder();
                       // The player may have closed the window while the picker was up.
                       if (!open_) return;
                       if (chosen) {
                           // The pending folder compares the choice with the folder in use before
                           // it, or is cleared when the picker returns none.
                           state_.pending_folder = pending_folder_of(*chosen, in_use);
                       } else {
                           state_.pending_folder.reset();
                       }
                   },
                   [this](const window_action::PickLogs&) {
                       const auto files = tray_.choose_older_logs();
                       if (!open_) return;
                       // The chosen files go back through logs_chosen, and act() then carries out
                       // the decision it returns.
                       act(logs_chosen(state_, files));
                   },
                   [this](const window_action::SetStartAtLogin& set) { tray_.set_start_at_login(set.on); },
                   [this](const window_action::OpenAddress& open) {
                       if (auto opened = tray_.open_address(open.address); !opened) {
                           // failure_format is a runtime format string with one slot, which takes
                           // the error text.
                           tray_.log(fmt::format(fmt::runtime(open.failure_format), opened.error().text));
                       }
                   },
                   [this](const window_action::SetAutoUpdate& set) { tray_.set_auto_update(set.on); },
                   [this](const window_action::CheckForUpdates&) { tray_.check_for_updates(); },
                   [this](const window_action::InstallUpdate&) { tray_.install_update("asked for in Settings"); },
                   [this](const window_action::Quit&) { tray_.quit_chosen(); },
               },
               decision.action);
}

}  // namespace corvane
