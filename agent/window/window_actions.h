// What the tray does with a message from the settings page. The rule: a
// message is acted on only while an enabled control of the view the player
// is looking at carries an equal one ("ready" and "close" always are), so a
// stale or forged message changes nothing. The decision changes the window's
// own state here and hands the front end the rest to carry out (a command
// for the service, a dialog, a browser, the start-at-login switch, the
// update state). Pure; runs on the event loop's thread.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "agent/service/service_command.h"
#include "agent/service/service_status.h"
#include "agent/window/view.h"
#include "agent/window/window_state.h"

namespace corvane {

namespace window_action {
// Nothing beyond sending the view again.
struct Render {
    bool operator==(const Render&) const = default;
};
struct Close {
    bool operator==(const Close&) const = default;
};
struct Send {
    ServiceCommand command;
};
// The folder picker, owned by the window, starting in the current logs folder.
struct PickFolder {
    bool operator==(const PickFolder&) const = default;
};
// The "Choose combat logs to upload" picker.
struct PickLogs {
    bool operator==(const PickLogs&) const = default;
};
struct SetStartAtLogin {
    bool on = false;
    bool operator==(const SetStartAtLogin&) const = default;
};
// Open an address in the player's browser; on failure log failure_format with the error.
struct OpenAddress {
    std::string address;
    std::string failure_format;
    bool operator==(const OpenAddress&) const = default;
};
struct SetAutoUpdate {
    bool on = false;
    bool operator==(const SetAutoUpdate&) const = default;
};
struct CheckForUpdates {
    bool operator==(const CheckForUpdates&) const = default;
};
struct InstallUpdate {
    bool operator==(const InstallUpdate&) const = default;
};
struct Quit {
    bool operator==(const Quit&) const = default;
};
}  // namespace window_action

using WindowAction =
    std::variant<window_action::Render, window_action::Close, window_action::Send, window_action::PickFolder,
                 window_action::PickLogs, window_action::SetStartAtLogin, window_action::OpenAddress,
                 window_action::SetAutoUpdate, window_action::CheckForUpdates, window_action::InstallUpdate,
                 window_action::Quit>;

struct WindowDecision {
    WindowAction action = window_action::Render{};
    std::vector<std::string> log_lines;  // for the tray's log, in order
};

// Whether an enabled control of the view carries an equal message.
bool on_show(const View& view, const Message& message);

// Decides what a message from the page does. view is the view built from
// the current state; status is the service's last report (none before the
// first). Changes to the older-logs selection and the pending folder are
// made here.
WindowDecision decide(const Message& message, const View& view, WindowState& window, const ServiceStatus* status);

// The logs picker returned these files (none: cancelled).
WindowDecision logs_chosen(WindowState& window, const std::vector<std::filesystem::path>& files);

}  // namespace corvane
