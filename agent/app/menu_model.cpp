/*
 * Builds the tray's MenuModel from the service status and the tray's own inputs. build_menu_model
 * branches on the sign-in variant, and the checking, signed-out and signed-in menus share the
 * settings section, the update section and the Help and Quit tail. Menu and tooltip texts pass
 * through cut_text, which counts code points after making the text valid UTF-8; paths pass through
 * shorten_path. Each MenuAction is tied to its text id by its position in action_ids, and
 * same_shape lets a front end update an unchanged menu in place.
 */
#include "agent/app/menu_model.h"

#include <array>
#include <fmt/format.h>

#include "agent/base/byte_size.h"
#include "agent/base/text.h"
#include "agent/game/setup_check.h"
#include "platform/web_view.h"

namespace corvane {

namespace {

// Indexed by MenuAction's value: the Nth id belongs to the Nth enumerator, so a new action needs
// its id at the same position. Too many ids fails to compile, while too few leaves empty ids at
// the end of the array.
constexpr std::array<std::string_view, menu_action_count> action_ids{
    "sign-in",         "open-approval",     "cancel-sign-in",     "toggle-upload",      "open-live-session",
    "change-folder",   "find-automatically", "look-again",        "install-addon",      "toggle-archive",
    "toggle-setup-check", "start-at-login", "show-log-file",      "save-logs",          "sign-out",
    "settings",        "upload-logs",       "get-webview2",       "install-update",     "toggle-auto-update",
    "check-for-updates", "quit",
};

// cut_text and shorten_path reserve one code point of their limit for this.
constexpr std::string_view ellipsis = "\xE2\x80\xA6";
// hint recognises the state line by comparing it with acl_text and waiting_text, so
// signed_in_state_text returns these two texts unchanged.
constexpr std::string_view acl_text = "Turn on Advanced Combat Logging, then type /combatlog";
constexpr std::string_view waiting_text = "Waiting for a combat log";
constexpr std::string_view setup_check_text = "Check the game's set-up";

// The byte offset just past the first count code points of valid UTF-8.
std::size_t offset_of(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every byte that isn't a continuation byte (10xxxxxx) starts a code point. For "éa"
        // (bytes C3 A9 61) with count 1, the loop returns 2, where 'a' starts. A count at or past
        // the total gives text.size().
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return i;
            ++seen;
        }
    }
    return text.size();
}

std::string first_chars(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, offset_of(text, count)));
}

std::string last_chars(std::string_view text, std::size_t count) {
    // Finds where the first total - count code points end and keeps the rest; the whole text is
    // returned when count covers it.
    const std::size_t total = code_points(text);
    if (count >= total) return std::string(text);
    return std::string(text.substr(offset_of(text, total - count)));
}

std::string menu_text(std::string_view text) { return cut_text(text, menu_text_limit); }

std::string tooltip(std::string_view state) { return cut_text(fmt::format("Corvane: {}", state), tooltip_limit); }

MenuEntry quit_entry() { return MenuEntry::action_item("Quit Corvane", true, MenuAction::Quit); }

MenuEntry help_submenu(const TrayInputs& inputs) {
    return MenuEntry::submenu("Help", {MenuEntry::action_item("Show log file", true, MenuAction::ShowLogFile),
                                       MenuEntry::action_item("Save log file for support…", true, MenuAction::SaveLogs),
                                       MenuEntry::label(menu_text(fmt::format("Corvane {}", inputs.version)))});
}

void add_tail(std::vector<MenuEntry>& entries, const TrayInputs& inputs) {
    entries.push_back(MenuEntry::separator());
    entries.push_back(help_submenu(inputs));
    entries.push_back(quit_entry());
}

bool shows_problem_label(const std::optional<Problem>& problem) {
    // ServerUnreachable gets no line of its own, because the signed-in state line already reads
    // "Can't reach Corvane. Retrying" for it.
    return problem && (problem->kind == Problem::Kind::SiteNotTold || problem->kind == Problem::Kind::Other);
}

// Whether the settings live in their window alone. Shown in the player's
// browser they are a page away from the menu, which keeps them as well.
bool window_keeps_settings(const TrayInputs& inputs) {
    return inputs.settings == SettingsAvailability::CanOpen && !inputs.settings_in_browser;
}

void add_settings_section(std::vector<MenuEntry>& entries, const ServiceStatus& status, const TrayInputs& inputs) {
    // When the window alone holds the settings, the menu only opens it or the upload of older
    // logs. Every folder, addon, login and update entry below is then left to the window.
    if (window_keeps_settings(inputs)) {
        entries.push_back(MenuEntry::action_item("Upload older logs…", true, MenuAction::UploadLogs));
        entries.push_back(MenuEntry::action_item("Settings…", true, MenuAction::Settings));
        return;
    }
    const auto& folder = status.logs_folder;
    // A folder counts as found only with a path as well as a state other than NotFound; a found
    // state with no path is shown as "not found".
    const bool found = folder.state != LogsFolderStatus::State::NotFound && folder.path;
    entries.push_back(MenuEntry::label(
        found ? menu_text(fmt::format("Logs folder: {}", shorten_path(path_text(*folder.path))))
              : std::string("Logs folder: not found")));
    entries.push_back(MenuEntry::action_item("Change folder…", true, MenuAction::ChangeFolder));
    // "Look again" appears when nothing was found, and "Find it automatically" when a folder is
    // set but found_by holds nothing. Neither appears when found_by is set.
    if (!found) {
        entries.push_back(MenuEntry::action_item("Look again", true, MenuAction::LookAgain));
    } else if (!folder.found_by) {
        entries.push_back(MenuEntry::action_item("Find it automatically", true, MenuAction::FindAutomatically));
    }
    if (found) {
        entries.push_back(MenuEntry::check("Tidy up old combat logs", status.archiving_on, MenuAction::ToggleArchive));
    }
    // The addon entry and the set-up check appear only while the status carries addon information.
    if (status.addon) {
        switch (status.addon->state.kind) {
            case AddonState::Kind::NotInstalled:
                entries.push_back(
                    MenuEntry::action_item("Install the Corvane logging addon…", true, MenuAction::InstallAddon));
                break;
            case AddonState::Kind::Outdated:
                entries.push_back(
                    MenuEntry::action_item("Update the Corvane logging addon…", true, MenuAction::InstallAddon));
                break;
            case AddonState::Kind::Current:
            case AddonState::Kind::Newer:
                // This is a disabled action rather than a label, keeping the kind and InstallAddon
                // at this position. same_shape then sees the same menu when the addon goes from
                // missing or outdated to installed.
                entries.push_back(MenuEntry::action_item("Corvane addon installed", false, MenuAction::InstallAddon));
                break;
            case AddonState::Kind::OtherAddon:
                entries.push_back(MenuEntry::label("Another addon named Corvane is in AddOns"));
                break;
        }
        entries.push_back(
            MenuEntry::check(std::string(setup_check_text), status.setup_check_on, MenuAction::ToggleSetupCheck));
    }
    if (inputs.login.offered) {
        entries.push_back(MenuEntry::check("Start Corvane at login", inputs.login.on, MenuAction::StartAtLogin));
        if (inputs.login.problem) {
            entries.push_back(MenuEntry::label(menu_text(fmt::format("Problem: {}", *inputs.login.problem))));
        }
    }
    if (inputs.update.can_update) {
        entries.push_back(MenuEntry::check("Install updates automatically", inputs.update.install_automatically,
                                           MenuAction::ToggleAutoUpdate));
        // Greyed unless the updater is idle.
        entries.push_back(MenuEntry::action_item("Check for updates", inputs.update.stage == UpdateView::Stage::Idle,
                                                 MenuAction::CheckForUpdates));
    }
    if (inputs.settings == SettingsAvailability::CanOpen) {
        // A browser's tab can't be brought forward: the entry says where the settings are.
        entries.push_back(MenuEntry::action_item(
            inputs.settings_open ? "Settings are open in your browser" : "Settings… (in your browser)", true,
            MenuAction::Settings));
    } else if (inputs.settings == SettingsAvailability::NeedsWebView) {
        // The web view's name comes from the platform's words, so the text follows what the
        // platform needs.
        entries.push_back(MenuEntry::action_item(
            fmt::format("Settings needs {} (get it…)", platform::web_view_words().name), true, MenuAction::GetWebView2));
    } else if (inputs.settings == SettingsAvailability::CantOpen) {
        // Any other availability, such as NoWindow, adds no settings entry.
        entries.push_back(MenuEntry::label("The Settings window can't open (see the log file)"));
    }
}

std::string ready_text(const UpdateView& update) {
    // The first matching case wins: a failed last install outranks wont_install_here, which
    // outranks the automatic cases. waits_for, when set, completes "it installs …".
    if (update.failed_last_time) return fmt::format("Corvane {} didn't install last time: install it now?", update.version);
    if (update.wont_install_here) return fmt::format("Corvane {} is ready, but won't install by itself here", update.version);
    if (update.install_automatically && update.waits_for) {
        return fmt::format("Corvane {} is ready: it installs {}", update.version, *update.waits_for);
    }
    if (update.install_automatically) return fmt::format("Corvane {} is ready: installing it", update.version);
    return fmt::format("Corvane {} is ready to install", update.version);
}

void add_update_section(std::vector<MenuEntry>& entries, const UpdateView& update) {
    if (!update.can_update) return;
    // Entries are gathered apart, so the separator is added only when something follows it.
    std::vector<MenuEntry> section;
    if (update.updated_to) section.push_back(MenuEntry::label(menu_text(fmt::format("Updated to Corvane {}", *update.updated_to))));
    if (update.stage == UpdateView::Stage::Ready) {
        section.push_back(MenuEntry::label(menu_text(ready_text(update))));
        section.push_back(MenuEntry::action_item(menu_text(fmt::format("Install Corvane {} now", update.version)), true,
                                                 MenuAction::InstallUpdate));
    }
    if (update.stage == UpdateView::Stage::Installing) {
        section.push_back(MenuEntry::label(menu_text(fmt::format("Installing Corvane {}…", update.version))));
    }
    if (section.empty()) return;
    entries.push_back(MenuEntry::separator());
    entries.insert(entries.end(), section.begin(), section.end());
}

bool is_off(const ServiceStatus& status) { return std::holds_alternative<live_upload_status::Off>(status.live_upload); }

std::string signed_in_state_text(const ServiceStatus& status, const TrayInputs& inputs) {
    const auto* sending = std::get_if<live_upload_status::Sending>(&status.live_upload);
    // The order matters: paused wins over everything, then a missing folder, then no log yet, then
    // connection trouble, and only then the upload's progress.
    if (is_off(status)) return "Paused";
    if (status.logs_folder.state == LogsFolderStatus::State::NotFound) {
        return "World of Warcraft not found. Choose its folder";
    }
    // The combat-logging advice gives way to the progress line once a Sending upload has moved
    // within the last 30 seconds (recent_activity), even while the folder state still says there
    // is no log.
    if (status.logs_folder.state == LogsFolderStatus::State::FoundNoLogYet && !(sending && inputs.recent_activity)) {
        return std::string(acl_text);
    }
    if (std::holds_alternative<live_upload_status::Retrying>(status.live_upload) ||
        (status.problem && status.problem->kind == Problem::Kind::ServerUnreachable)) {
        return "Can't reach Corvane. Retrying";
    }
    if (!sending) return std::string(waiting_text);
    // fmt::runtime is needed because the format string is chosen at run time, and
    // compile-time-checked formats must be constants. Both formats take the log name and the
    // acknowledged size.
    const std::string text = fmt::format(fmt::runtime(inputs.recent_activity ? "Sending {} ({})" : "Up to date: {} ({})"),
                                         sending->log_name, byte_size_text(sending->acknowledged));
    // Only this line is cut, because a log name can be long; the fixed texts above fit the limit.
    return menu_text(text);
}

TrayIconKind signed_in_icon(const ServiceStatus& status, const TrayInputs& inputs) {
    if (is_off(status)) return TrayIconKind::Paused;
    const bool sending = std::holds_alternative<live_upload_status::Sending>(status.live_upload);
    switch (status.logs_folder.state) {
        case LogsFolderStatus::State::NotFound: return TrayIconKind::Attention;
        case LogsFolderStatus::State::FoundNoLogYet:
            // With no log yet, the icon is Active only if a Sending upload moved recently and no
            // problem is set; otherwise it asks for attention, matching the advice in the state
            // line.
            return inputs.recent_activity && !status.problem && sending ? TrayIconKind::Active : TrayIconKind::Attention;
        case LogsFolderStatus::State::FoundWithLog: {
            const bool healthy = !std::holds_alternative<live_upload_status::Retrying>(status.live_upload) && !status.problem;
            if (!healthy) return TrayIconKind::Attention;
            // A healthy upload means no Retrying and no problem. It shows Active while the upload
            // moved recently and Normal otherwise.
            return inputs.recent_activity ? TrayIconKind::Active : TrayIconKind::Normal;
        }
    }
    // Reached only for a folder state outside the listed enumerators.
    return TrayIconKind::Attention;
}

std::optional<MenuEntry> hint(const ServiceStatus& status, const TrayInputs& inputs, const std::string& state) {
    if (status.setup_check_on && status.setup_check) {
        // The first set-up line that carries an action is shown. While the state line already
        // gives the combat-logging advice, a line naming Advanced Combat Logging is skipped so the
        // advice isn't given twice.
        for (const auto& line : setup_lines(*status.setup_check)) {
            if (!line.action) continue;
            if (state == acl_text && line.action->find("Advanced Combat Logging") != std::string::npos) continue;
            return MenuEntry::label(menu_text(fmt::format("Set-up: {}", *line.action)));
        }
    }
    // The addon tip is only for a player still without a log, with the addon missing and its offer
    // open.
    if ((state == waiting_text || state == acl_text) && status.addon &&
        status.addon->state.kind == AddonState::Kind::NotInstalled && status.addon_offer == AddonOffer::Open) {
        return MenuEntry::label("Tip: the Corvane addon turns logging on");
    }
    // With the set-up check off, the tip points to the check. It appears under "below" because
    // add_settings_section shows the check in this same menu whenever status.addon is set, unless
    // the window keeps the settings.
    if (!status.setup_check_on && status.addon) {
        // A tip that names Settings… opens it: a greyed line that reads like
        // an entry would be one the player clicks in vain.
        if (window_keeps_settings(inputs)) {
            return MenuEntry::action_item(fmt::format("Tip: turn on \"{}\" in Settings…", setup_check_text), true,
                                          MenuAction::Settings);
        }
        return MenuEntry::label(fmt::format("Tip: turn on \"{}\" below", setup_check_text));
    }
    // At most one hint is returned: the first branch that applies.
    return std::nullopt;
}

MenuModel signed_in_model(const ServiceStatus& status, const sign_in_status::SignedInAs& signed_in,
                          const TrayInputs& inputs) {
    MenuModel model;
    // The state text is computed once and shared by the tooltip, the state line and hint's
    // comparisons.
    const std::string state = signed_in_state_text(status, inputs);
    model.icon = signed_in_icon(status, inputs);
    model.tooltip = tooltip(state);
    auto& entries = model.entries;
    entries.push_back(MenuEntry::label(menu_text(fmt::format("Signed in as {}", signed_in.display_name))));
    entries.push_back(MenuEntry::label(state));
    // The hint sits right under the state line it completes.
    if (auto tip = hint(status, inputs, state)) entries.push_back(std::move(*tip));
    if (shows_problem_label(status.problem)) entries.push_back(MenuEntry::label(menu_text(problem_text(*status.problem))));
    entries.push_back(MenuEntry::check("Upload my combat log", !is_off(status), MenuAction::ToggleUpload));
    // Greyed until the status carries a dashboard URL.
    entries.push_back(
        MenuEntry::action_item("Open my live session", status.dashboard_url.has_value(), MenuAction::OpenLiveSession));
    entries.push_back(MenuEntry::separator());
    add_settings_section(entries, status, inputs);
    add_update_section(entries, inputs.update);
    entries.push_back(MenuEntry::separator());
    entries.push_back(help_submenu(inputs));
    // When the settings window keeps the settings, Sign out is left to it.
    if (!window_keeps_settings(inputs)) {
        entries.push_back(MenuEntry::action_item("Sign out", true, MenuAction::SignOut));
    }
    entries.push_back(quit_entry());
    return model;
}

}  // namespace

// Precondition: action is one of the enumerators, since its value indexes action_ids directly.
std::string_view menu_action_id(MenuAction action) { return action_ids[static_cast<std::size_t>(action)]; }

std::optional<MenuAction> menu_action_from_id(std::string_view id) {
    for (std::size_t i = 0; i < action_ids.size(); ++i) {
        // The position found is the enumerator's value; an id matching none of the 22 gives
        // nothing.
        if (action_ids[i] == id) return static_cast<MenuAction>(i);
    }
    return std::nullopt;
}

bool MenuEntry::clickable() const {
    return kind == Kind::Check || kind == Kind::Submenu || (kind == Kind::Action && enabled);
}

// Each factory fills all six fields by position, in declaration order: kind, text, enabled,
// checked, action, entries.
MenuEntry MenuEntry::label(std::string text) { return {Kind::Label, std::move(text), false, false, std::nullopt, {}}; }

MenuEntry MenuEntry::action_item(std::string text, bool enabled, MenuAction action) {
    return {Kind::Action, std::move(text), enabled, false, action, {}};
}

MenuEntry MenuEntry::check(std::string text, bool checked, MenuAction action) {
    // A check is always enabled; only its checked state varies.
    return {Kind::Check, std::move(text), true, checked, action, {}};
}

MenuEntry MenuEntry::separator() { return {Kind::Separator, {}, false, false, std::nullopt, {}}; }

MenuEntry MenuEntry::submenu(std::string text, std::vector<MenuEntry> entries) {
    return {Kind::Submenu, std::move(text), true, false, std::nullopt, std::move(entries)};
}

bool same_shape(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Text, enabled and checked are ignored, so a label with new text or a greyed action keeps
        // the menu's shape; only kinds, actions and nested submenus decide.
        if (a[i].kind != b[i].kind || a[i].action != b[i].action) return false;
        if (a[i].kind == MenuEntry::Kind::Submenu && !same_shape(a[i].entries, b[i].entries)) return false;
    }
    return true;
}

std::string cut_text(std::string_view text, std::size_t limit) {
    // For a 70-code-point text with limit 64, the result is the first 63 code points plus the
    // ellipsis, 64 in all. Limit 0 returns empty, since limit - 1 would otherwise wrap around.
    const std::string valid = lossy_utf8(text);
    if (code_points(valid) <= limit) return valid;
    if (limit == 0) return {};
    return first_chars(valid, limit - 1) + std::string(ellipsis);
}

std::string shorten_path(std::string_view path, std::size_t limit) {
    const std::string valid = lossy_utf8(path);
    if (code_points(valid) <= limit) return valid;
    // Backslashes separate parts only when the path has no forward slash at all; a mixed path is
    // split on '/'.
    const bool backslashes = valid.find('\\') != std::string::npos && valid.find('/') == std::string::npos;
    const char separator = backslashes ? '\\' : '/';
    std::vector<std::string_view> parts;
    std::string_view rest = valid;
    // Splits on every separator and keeps empty parts: "/home/a" gives "", "home" and "a", so a
    // rooted path's head is just the separator and the ellipsis.
    for (std::size_t at; (at = rest.find(separator)) != std::string_view::npos; rest.remove_prefix(at + 1)) {
        parts.push_back(rest.substr(0, at));
    }
    parts.push_back(rest);
    // With limit 20, C:\Games\World of Warcraft\_retail_\Logs (40) has the head "C:\…" (4). Adding
    // Logs gives 9 and _retail_ gives 18, while World of Warcraft would reach 36. The result is
    // "C:\…\_retail_\Logs", 18 code points.
    if (parts.size() > 2) {
        const std::string head = std::string(parts.front()) + separator + std::string(ellipsis);
        std::size_t length = code_points(head);
        std::size_t first_taken = parts.size();
        // Counts down only to index 1, because index 0 is already in the head; the unsigned index
        // stops the loop when it reaches 0.
        for (std::size_t i = parts.size() - 1; i >= 1; --i) {
            const std::size_t with = length + code_points(parts[i]) + 1;
            if (with > limit) break;
            length = with;
            first_taken = i;
        }
        // When not even the last part fits after the head, or the path has two parts or fewer,
        // both ends of the text are kept instead.
        if (first_taken < parts.size()) {
            std::string shown = head;
            for (std::size_t i = first_taken; i < parts.size(); ++i) {
                shown += separator;
                shown += parts[i];
            }
            return shown;
        }
    }
    // With limit 48, this keeps 23 code points from the front, then the ellipsis, then 24 from the
    // end.
    const std::size_t front = (limit - 1) / 2;
    return first_chars(valid, front) + std::string(ellipsis) + last_chars(valid, limit - 1 - front);
}

std::string problem_text(const Problem& problem) {
    switch (problem.kind) {
        case Problem::Kind::ServerUnreachable: return "Can't reach Corvane. Retrying";
        case Problem::Kind::SiteNotTold: return "Signed out here, but the site wasn't told. End it on the site";
        case Problem::Kind::Other: return fmt::format("Problem: {}", problem.text);
    }
    // Reached only for a kind outside the listed enumerators.
    return problem.text;
}

MenuModel starting_model() {
    // Aggregate order: entries, tooltip, icon.
    return {{MenuEntry::label("Starting…"), quit_entry()}, "Corvane", TrayIconKind::Normal};
}

MenuModel service_gone_model(const TrayInputs& inputs) {
    constexpr std::string_view gone = "Something went wrong. Quit and reopen Corvane";
    return {{MenuEntry::label(std::string(gone)), MenuEntry::separator(), help_submenu(inputs), quit_entry()},
            tooltip(gone), TrayIconKind::Attention};
}

MenuModel build_menu_model(const ServiceStatus& status, const TrayInputs& inputs) {
    MenuModel model;
    auto& entries = model.entries;
    // Checking keeps the settings and updates reachable but offers no sign-in action yet.
    if (std::holds_alternative<sign_in_status::Checking>(status.sign_in)) {
        model.tooltip = tooltip("checking your sign-in");
        entries.push_back(MenuEntry::label("Checking your sign-in…"));
        entries.push_back(MenuEntry::separator());
        add_settings_section(entries, status, inputs);
        add_update_section(entries, inputs.update);
        add_tail(entries, inputs);
        return model;
    }
    // While signing in, the menu shows only the code, the approval page, cancel and quit, with no
    // settings section and no Help.
    if (const auto* signing_in = std::get_if<sign_in_status::SigningIn>(&status.sign_in)) {
        model.tooltip = tooltip("approve the sign-in in your browser");
        entries.push_back(MenuEntry::label(menu_text(fmt::format("Approve in your browser. Code: {}", signing_in->user_code))));
        entries.push_back(MenuEntry::action_item("Open the approval page again", true, MenuAction::OpenApproval));
        entries.push_back(MenuEntry::action_item("Cancel sign-in", true, MenuAction::CancelSignIn));
        entries.push_back(quit_entry());
        return model;
    }
    if (const auto* signed_in = std::get_if<sign_in_status::SignedInAs>(&status.sign_in)) {
        return signed_in_model(status, *signed_in, inputs);
    }
    // Any sign-in state not matched above is taken as SignedOut; std::get throws
    // bad_variant_access otherwise.
    const auto& reason = std::get<sign_in_status::SignedOut>(status.sign_in).reason;
    model.icon = TrayIconKind::Attention;
    // The tooltip gives the sign-out reason's text when there is one, and "not signed in"
    // otherwise.
    model.tooltip = tooltip(reason ? reason->text() : "not signed in");
    entries.push_back(MenuEntry::label(reason ? menu_text(reason->text()) : std::string("Not signed in")));
    entries.push_back(MenuEntry::action_item("Sign in…", true, MenuAction::SignIn));
    if (shows_problem_label(status.problem)) entries.push_back(MenuEntry::label(menu_text(problem_text(*status.problem))));
    entries.push_back(MenuEntry::separator());
    add_settings_section(entries, status, inputs);
    add_update_section(entries, inputs.update);
    add_tail(entries, inputs);
    return model;
}

}  // namespace corvane
