/*
 * Turns one message from the settings page into a WindowDecision, which is an action for the front
 * end plus lines for the tray's log. decide lets Ready and Close straight through. It then drops
 * any message that on_show can't find on an enabled control of the current view, and only after
 * that dispatches on the message's type. Some messages only change WindowState (the sign-out
 * confirmation, older-log ticks, visibility, start afresh), while others become a Send of a
 * ServiceCommand or a front-end action. logs_chosen handles what the logs picker returns after a
 * PickLogs decision.
 */
#include "agent/window/window_actions.h"

#include <algorithm>

#include <fmt/format.h>

#include "agent/base/overloaded.h"

namespace corvane {

namespace {

// A disabled button never matches, even when its message is equal, so a greyed-out control can't
// be acted on.
bool carries(const Button& button, const Message& message) { return button.enabled && button.message == message; }

bool any_carries(const std::vector<Button>& buttons, const Message& message) {
    return std::any_of(buttons.begin(), buttons.end(), [&](const Button& b) { return carries(b, message); });
}

// Only button, checklist and choice blocks can carry a message. Every other kind of block falls to
// the generic lambda and matches nothing.
bool block_carries(const Block& block, const Message& message) {
    return std::visit(Overloaded{
                          [&](const block::Buttons& b) { return any_carries(b.buttons, message); },
                          [&](const block::Checklist& b) {
                              return std::any_of(b.items.begin(), b.items.end(), [&](const CheckItem& item) {
                                  return item.enabled && item.message == message;
                              });
                          },
                          [&](const block::Choice& b) {
                              return std::any_of(b.options.begin(), b.options.end(), [&](const ChoiceOption& option) {
                                  return option.enabled && option.message == message;
                              });
                          },
                          [](const auto&) { return false; },
                      },
                      block);
}

// With no status report yet, this returns a function-local static empty listing. Callers can then
// loop over the reference without a null check, and the reference stays valid for the program's
// life.
const std::vector<OlderLog>& listing_of(const ServiceStatus* status) {
    static const std::vector<OlderLog> none;
    return status ? status->older_logs.listing : none;
}

std::optional<std::string> season_of(const ServiceStatus* status) {
    return status ? status->older_logs.season_start : std::nullopt;
}

WindowDecision send(ServiceCommand command, std::vector<std::string> log_lines = {}) {
    return {window_action::Send{std::move(command)}, std::move(log_lines)};
}

// The agreement line is logged only when the switch turns on; turning it off sends the command
// with no log lines, e.g. SetArchiving{false}.
WindowDecision send_agreed(ServiceCommand command, bool on, const char* agreed) {
    return send(std::move(command), on ? std::vector<std::string>{agreed} : std::vector<std::string>{});
}

}  // namespace

// The done button is checked first, then each section's buttons before its blocks; the first match
// ends the search.
bool on_show(const View& view, const Message& message) {
    if (carries(view.done, message)) return true;
    for (const auto& section : view.sections) {
        if (any_carries(section.buttons, message)) return true;
        for (const auto& block : section.blocks) {
            if (block_carries(block, message)) return true;
        }
    }
    return false;
}

WindowDecision decide(const Message& message, const View& view, WindowState& window, const ServiceStatus* status) {
    // Ready gives the default decision, which is a Render with no log lines.
    if (std::holds_alternative<message::Ready>(message)) return {};
    if (std::holds_alternative<message::Close>(message)) return {window_action::Close{}};
    // A message not on show changes no state. It is answered with a re-render and a log line that
    // names it.
    if (!on_show(view, message)) {
        return {window_action::Render{},
                {fmt::format("the settings window's {} isn't on show: ignored", message_name(message))}};
    }
    OlderLogsSelection& selection = window.selection;
    return std::visit(
        Overloaded{
            [](const message::SignIn&) { return send(command::SignIn{}); },
            [](const message::OpenApproval&) { return send(command::OpenApproval{}); },
            [](const message::CancelSignIn&) { return send(command::CancelSignIn{}); },
            [&](const message::SignOut&) {
                // Signing out takes two presses. The first only sets confirming_sign_out so the
                // view can ask; the second clears it and sends the command. KeepSignedIn clears it
                // without sending.
                if (!window.confirming_sign_out) {
                    window.confirming_sign_out = true;
                    return WindowDecision{};
                }
                window.confirming_sign_out = false;
                return send(command::SignOut{});
            },
            [&](const message::KeepSignedIn&) {
                window.confirming_sign_out = false;
                return WindowDecision{};
            },
            [](const message::ChangeFolder&) { return WindowDecision{window_action::PickFolder{}}; },
            [&](const message::FindAutomatically&) {
                // The outcome of the last folder choice is dropped, because the service is now
                // asked to find or look for the folder itself.
                window.pending_folder.reset();
                return send(command::FindAutomatically{});
            },
            [&](const message::LookAgain&) {
                window.pending_folder.reset();
                return send(command::LookAgain{});
            },
            [](const message::InstallAddon&) {
                return send(command::InstallAddon{}, {"install (or update) the logging addon: agreed in the window"});
            },
            [](const message::DeclineAddon&) {
                return send(command::DeclineAddon{}, {"no thanks to the logging addon, in the window"});
            },
            [](const message::SetArchiving& m) {
                return send_agreed(command::SetArchiving{m.on}, m.on, "tidy up old combat logs: agreed in the window");
            },
            [](const message::SetStartAtLogin& m) { return WindowDecision{window_action::SetStartAtLogin{m.on}}; },
            [](const message::SetSetupCheck& m) {
                return send_agreed(command::SetSetupCheck{m.on}, m.on, "check the game's set-up: agreed in the window");
            },
            [](const message::SetCharacterData& m) {
                return send_agreed(command::SetCharacterData{m.on}, m.on,
                                   "share my character data: agreed in the window");
            },
            [&](const message::OpenLiveSession&) {
                // Without a status or a dashboard address nothing opens, and the default decision
                // re-renders.
                if (!status || !status->dashboard_url) return WindowDecision{};
                return WindowDecision{
                    window_action::OpenAddress{*status->dashboard_url, "couldn't open the live session page: {}"}};
            },
            [](const message::ChooseLogs&) { return WindowDecision{window_action::PickLogs{}}; },
            [&](const message::ToggleLog& m) {
                // The message carries only an id, so the listing is searched for a log that can go
                // and whose path hashes to it. Its explicit tick becomes the opposite of what the
                // list currently shows, which may come from being added or from the season date
                // rather than from an earlier tick. An unknown id changes nothing.
                for (const auto& log : listing_of(status)) {
                    if (log.can_go() && older_log_id(log.path) == m.id) {
                        selection.ticks[log.path] = !selection.ticked(log, season_of(status));
                        break;
                    }
                }
                return WindowDecision{};
            },
            [&](const message::TickAll&) {
                // Explicit ticks are set only on logs that can go, and they override the defaults
                // from date or addition.
                for (const auto& log : listing_of(status)) {
                    if (log.can_go()) selection.ticks[log.path] = true;
                }
                return WindowDecision{};
            },
            [&](const message::TickNone&) {
                for (const auto& log : listing_of(status)) {
                    if (log.can_go()) selection.ticks[log.path] = false;
                }
                return WindowDecision{};
            },
            [&](const message::SetVisibility& m) {
                selection.visibility = m.visibility;
                return WindowDecision{};
            },
            [&](const message::UploadLogs&) {
                // With nothing ticked, this re-renders with a log line instead of sending an empty
                // upload; otherwise the paths go in listing order.
                auto files = selection.ticked_paths(listing_of(status), season_of(status));
                if (files.empty()) return WindowDecision{window_action::Render{}, {"upload older logs: none ticked"}};
                return send(command::UploadOlderLogs{std::move(files), false, selection.visibility});
            },
            [](const message::CancelUpload&) { return send(command::CancelOlderLogs{}); },
            [](const message::CarryOn&) { return send(command::UploadOlderLogs{{}, true, Visibility::Party}); },
            [&](const message::StartAfresh&) {
                // This only sets the flag in the selection; nothing is sent here.
                selection.start_afresh = true;
                return WindowDecision{};
            },
            [&](const message::OpenUploadSession&) {
                // A status, a current run and its page address are all needed; if any is missing,
                // the result is the default decision.
                if (!status || !status->older_logs.run || !status->older_logs.run->page_address) return WindowDecision{};
                return WindowDecision{window_action::OpenAddress{*status->older_logs.run->page_address,
                                                                 "couldn't open the upload's page: {}"}};
            },
            [](const message::SetAutoUpdate& m) { return WindowDecision{window_action::SetAutoUpdate{m.on}}; },
            [](const message::CheckForUpdates&) { return WindowDecision{window_action::CheckForUpdates{}}; },
            [](const message::InstallUpdate&) { return WindowDecision{window_action::InstallUpdate{}}; },
            [](const message::Quit&) { return WindowDecision{window_action::Quit{}}; },
            [](const auto&) { return WindowDecision{}; },
        },
        message);
}

WindowDecision logs_chosen(WindowState& window, const std::vector<std::filesystem::path>& files) {
    // An empty list means the picker was cancelled, and gives the default re-render. Otherwise the
    // command lists every file added so far, not only these, while the log line counts just this
    // pick, e.g. "3 log file(s) chosen to upload".
    if (files.empty()) return {};
    window.selection.add_chosen(files);
    return send(window.selection.list_command(), {fmt::format("{} log file(s) chosen to upload", files.size())});
}

}  // namespace corvane
