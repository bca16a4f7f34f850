// The archive, start-at-login and updates sections of the settings window.
#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "agent/window/explanations.h"
#include "agent/window/view_builder.h"
#include "agent/window/window_text.h"

namespace corvane {

namespace {

// The host's name without a port.
std::string host_name(const std::string& host) {
    // rfind finds the last colon, so "host:8443" gives "host".
    const auto colon = host.rfind(':');
    // A name containing ']' is returned whole, because an IPv6 literal such as "[::1]:443" has
    // colons of its own.
    if (colon == std::string::npos || host.find(']') != std::string::npos) return host;
    return host.substr(0, colon);
}

}  // namespace

std::optional<Section> archive_section(const ServiceStatus& status) {
    // No section without a logs folder path, or when that folder's state is NotFound.
    if (!status.logs_folder.path || status.logs_folder.state == LogsFolderStatus::State::NotFound) return std::nullopt;
    // The archive is shown as a folder named "Corvane archive" inside the logs folder.
    const std::string archive = path_text(*status.logs_folder.path / "Corvane archive");
    Section section{"archive", "Tidy up old combat logs"};
    if (status.archiving_on) {
        section.lines.push_back({"On.", Tone::Good});
        section.lines.push_back({fmt::format("Logs Corvane has uploaded whole are compressed into {} once the game "
                                             "hasn't written to them for {}. Nothing is deleted.",
                                             archive, archive_wait_text),
                                 Tone::Muted});
        section.buttons.push_back({"Turn off", message::SetArchiving{false}});
    } else {
        section.lines.push_back({"Off.", Tone::Muted});
        // When the archive is off, the paragraphs come from archive_explanation, the same words
        // the agree box uses.
        for (auto& paragraph : archive_explanation(*status.logs_folder.path)) section.lines.push_back({std::move(paragraph)});
        section.buttons.push_back({"Turn on", message::SetArchiving{true}});
    }
    return section;
}

// If the entry isn't offered, only a muted note is shown, with no state line and no button.
Section login_section(const LoginEntryView& state) {
    Section section{"login", "Start Corvane at login"};
    if (!state.offered) {
        section.lines.push_back(
            {"A development run doesn't start at login (only an installed Corvane does).", Tone::Muted});
        return section;
    }
    // The switch's state first, as the other cards with a switch say theirs.
    section.lines.push_back(state.on ? Line{"On.", Tone::Good} : Line{"Off.", Tone::Muted});
    section.lines.push_back({state.on ? "Corvane starts when you log in to this computer, so your keys go up without "
                                        "you thinking of it."
                                      : "Corvane doesn't start at login: open it before you play."});
    if (state.problem) section.lines.push_back({fmt::format("Problem: {}", *state.problem), Tone::Bad});
    // The button carries the opposite of the current state, for example SetStartAtLogin{false}
    // while it is on.
    section.buttons.push_back({state.on ? "Turn off" : "Turn on", message::SetStartAtLogin{!state.on}});
    return section;
}

// version is used in both the "Updated to" line and the up-to-date line; the state's own versions
// come from the update.
Section updates_section(const UpdateFacts& facts, const std::string& version, WallTime now) {
    Section section{"updates", "Updates"};
    if (facts.updated_to) {
        section.lines.push_back({fmt::format("Updated to Corvane {}.", version), Tone::Good});
    }
    // Set only in the Off branch, so the section can end after the reason line, with no
    // explanation and no buttons.
    bool off = false;
    std::visit(Overloaded{
                   [&](const update_state::Off& s) {
                       off = true;
                       section.lines.push_back({capitalised(s.reason), Tone::Muted});
                   },
                   [&](const update_state::UpToDate& s) {
                       section.lines.push_back(
                           {s.last_success ? fmt::format("Corvane {} is up to date (checked {}).", version,
                                                         time_since_text(*s.last_success, now))
                                           : fmt::format("Corvane {}.", version)});
                   },
                   [&](const update_state::Checking&) {
                       section.lines.push_back({"Checking for an update…", Tone::Muted});
                   },
                   [&](const update_state::Downloading& s) {
                       section.lines.push_back({fmt::format("Downloading Corvane {}…", s.version), Tone::Muted});
                   },
                   [&](const update_state::Failed& s) {
                       section.lines.push_back(
                           {fmt::format("Couldn't check for an update: {}. Corvane tries again later.", s.said),
                            Tone::Warn});
                   },
                   [&](const update_state::Ready& s) {
                       // If ready_line is given, it replaces the default text. With no update, the
                       // default has an empty version.
                       std::string line = facts.ready_line.value_or(
                           fmt::format("Corvane {} is ready to install", s.update ? s.update->version : ""));
                       // A period is added unless the line already ends in '.' or '?', so "… is
                       // ready to install" gains one and a question is left alone.
                       if (!line.ends_with('.') && !line.ends_with('?')) line += '.';
                       section.lines.push_back({std::move(line), Tone::Good});
                   },
                   [&](const update_state::Installing& s) {
                       section.lines.push_back(
                           {fmt::format("Installing Corvane {}: it starts again by itself.", s.version), Tone::Muted});
                   },
               },
               facts.state);
    if (off) return section;
    section.lines.push_back(
        {facts.automatic ? "Corvane looks for a new version when it starts and every 6 hours, and installs it by "
                           "itself when no key or boss fight is under way and your log is uploaded, then starts again."
                         : "Corvane looks for a new version when it starts and every 6 hours, and tells you when one "
                           "is ready: it installs only when you say."});
    section.lines.push_back({fmt::format("It asks {} for the latest version and sends nothing else, and installs only "
                                         "an update signed by Corvane.",
                                         host_name(facts.host)),
                             Tone::Muted});
    // The install button is added only in the Ready state, before the automatic switch.
    if (const auto* ready = std::get_if<update_state::Ready>(&facts.state)) {
        section.buttons.push_back({fmt::format("Install Corvane {} now", ready->update ? ready->update->version : ""),
                                   message::InstallUpdate{}, true});
    }
    section.buttons.push_back(facts.automatic
                                  ? Button{"Don't install updates automatically", message::SetAutoUpdate{false}}
                                  : Button{"Install updates automatically", message::SetAutoUpdate{true}});
    // can_check is true only in UpToDate or Failed. Checking, Downloading, Ready and Installing
    // pass false, and Off has already returned.
    const bool can_check = std::holds_alternative<update_state::UpToDate>(facts.state) ||
                           std::holds_alternative<update_state::Failed>(facts.state);
    section.buttons.push_back({"Check now", message::CheckForUpdates{}, false, can_check});
    return section;
}

}  // namespace corvane
