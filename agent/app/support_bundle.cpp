/*
 * Builds the texts of the support zip. redact() runs two passes: account names after the account
 * marker first, then the home folder. Both passes compare letters without case and treat a
 * backslash as a slash. about_text() writes "key: value" lines for the version, the system, the
 * saving time, the settings window, start at login and the service status. It then lists the
 * bundled files and ends with a fixed note.
 */
#include "agent/app/support_bundle.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "agent/base/byte_size.h"
#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/service/state_line.h"
#include "platform/web_view.h"

namespace corvane {

namespace {

// These characters end a name or a path component. The account-name scan and the home-folder match
// both stop at them.
bool ends_name(char c) {
    return is_space(c) || c == '"' || c == '\'' || c == ')' || c == ',' || c == '/' || c == ';' || c == '\\' ||
           c == ']';
}

// Folding is used only for comparison: a backslash becomes a slash and ASCII upper case becomes
// lower case, so "WTF\Account\" matches the marker.
char folded(char c) {
    if (c == '\\') return '/';
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

bool matches_at(std::string_view text, std::size_t at, std::string_view what) {
    // False when what would run past the end of text; this check comes before any character is
    // read.
    if (at + what.size() > text.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i) {
        if (folded(text[at + i]) != folded(what[i])) return false;
    }
    return true;
}

// Copies the text and keeps each marker as it was written. The name after a marker, up to the
// first ends_name character, is replaced. For example,
// "C:\Games\WTF\Account\ABC123\SavedVariables" becomes
// "C:\Games\WTF\Account\<account>\SavedVariables".
std::string redact_accounts(std::string_view text) {
    constexpr std::string_view marker = "wtf/account/";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!matches_at(text, i, marker)) {
            out += text[i++];
            continue;
        }
        out.append(text.substr(i, marker.size()));
        i += marker.size();
        std::size_t end = i;
        while (end < text.size() && !ends_name(text[end])) ++end;
        // A marker followed directly by an ending character, or by the end of the text, is left
        // without a placeholder.
        if (end > i) out += "<account>";
        i = end;
    }
    return out;
}

std::string redact_home(std::string_view text, std::string_view home) {
    while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.remove_suffix(1);
    // Trailing separators are dropped first. A home of one character or none, such as "/" once
    // stripped, is not replaced at all.
    if (home.size() <= 1) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t after = i + home.size();
        // A match counts only when the home ends at the end of the text or at an ends_name
        // character. With home "/home/ab", "/home/ab/x" becomes "~/x" but "/home/abc" is kept.
        if (matches_at(text, i, home) && (after == text.size() || ends_name(text[after]))) {
            out += '~';
            i = after;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void line(std::string& out, std::string_view key, std::string_view value) { out += fmt::format("{}: {}\n", key, value); }

std::string settings_window_text(SettingsAvailability availability) {
    switch (availability) {
        case SettingsAvailability::CanOpen: return "can open";
        case SettingsAvailability::NeedsWebView: return fmt::format("needs {}", platform::web_view_words().name);
        case SettingsAvailability::CantOpen: return "can't open (see the log)";
        case SettingsAvailability::NoWindow: return "not in this program (the menu keeps the settings)";
    }
    // Reached only by a value outside the enum's named ones.
    return "can't open (see the log)";
}

std::string logs_folder_text(const LogsFolderStatus& folder) {
    // A folder whose path is missing reads as not found, whatever its state says.
    if (folder.state == LogsFolderStatus::State::NotFound || !folder.path) return "not found";
    return fmt::format("{} ({}; {})", path_text(*folder.path),
                       folder.state == LogsFolderStatus::State::FoundWithLog ? "with a combat log" : "no combat log yet",
                       folder.found_by ? fmt::format("found: {}", folder.found_by->text()) : "chosen in Corvane");
}

void status_lines(std::string& out, const ServiceStatus& status) {
    line(out, "State", state_line(status));
    // The sign-in line appears only when signed in; other sign-in states are covered by the State
    // line.
    if (const auto* signed_in = std::get_if<sign_in_status::SignedInAs>(&status.sign_in)) {
        line(out, "Sign-in", signed_in->confirmed ? "checked with the server" : "not checked yet");
    }
    line(out, "Logs folder", logs_folder_text(status.logs_folder));
    line(out, "Corvane addon", status.addon ? status.addon->state.text() : "no game folder to look in");
    // Written only when the offer was turned down; an open offer adds no line.
    if (status.addon_offer != AddonOffer::Open) line(out, "Corvane addon offer", "turned down");
    line(out, "Tidy up old combat logs", status.archiving_on ? "on" : "off");
    line(out, "Check the game's set-up", status.setup_check_on ? "on" : "off");
    if (const auto& data = status.character_data) {
        line(out, "Share my character data",
             fmt::format("{} ({})", data->sharing.value_or(false) ? "on" : "off",
                         data->account_files == 1 ? std::string("1 account file")
                                                  : fmt::format("{} account files", data->account_files)));
    }
}

}  // namespace

std::string redact(std::string_view text, std::string_view home) {
    // Accounts are redacted before the home folder.
    return redact_home(redact_accounts(text), home);
}

std::string support_zip_name(std::string_view version, WallTime saved) {
    // The moment is floored to whole seconds before formatting, and the name carries only its
    // date, hours and minutes.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(saved);
    return fmt::format("Corvane-logs-{}-{:%Y%m%d-%H%M}.zip", version, seconds);
}

std::string about_text(const AboutFacts& facts) {
    std::string out;
    line(out, "Corvane", facts.inputs.version);
    line(out, "System", facts.system);
    line(out, "Saved", rfc3339_utc(facts.saved));
    line(out, "Settings window", settings_window_text(facts.inputs.settings));
    const auto& login = facts.inputs.login;
    // Start at login that isn't offered is reported as a development run; otherwise its state is
    // shown, with any problem after it.
    if (!login.offered) {
        line(out, "Start at login", "not offered (a development run)");
    } else {
        const char* on = login.on ? "on" : "off";
        line(out, "Start at login", login.problem ? fmt::format("{} (problem: {})", on, *login.problem) : std::string(on));
    }
    if (facts.status) {
        status_lines(out, *facts.status);
    } else {
        // Without a status only the State line appears; the other service lines are left out.
        line(out, "State", "not known (Corvane hadn't started its uploader)");
    }
    out += "\nFiles:\n";
    for (const auto& file : facts.files) {
        // A file with no size is listed as not there. The sizes given are those of the redacted
        // texts.
        out += file.size ? fmt::format("- {} ({})\n", file.name, byte_size_text(*file.size))
                         : fmt::format("- {}: not there\n", file.name);
    }
    out +=
        "\nCorvane saved this zip on this computer and sent it nowhere. It holds no sign-in token, device code, or "
        "upload pass, and no game account folder name; the home folder is written ~.\n";
    return out;
}

}  // namespace corvane
