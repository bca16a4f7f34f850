/*
 * Builds the settings window's whole view afresh from one ViewInputs. build_view first sets the
 * title, intro, Done button, footer and scroll request, then picks one of three states. A stopped
 * service gets only an error notice, a missing status gets "Starting…", and otherwise the view
 * gets the service's problem notice, the sections from service_sections and, on the welcome, the
 * step summary. When no tray icon shows, a fallback notice (if no other notice is set) and a
 * running section with Quit are added at the end.
 */
#include "agent/window/view_builder.h"

#include <fmt/format.h>

namespace corvane {

namespace {

// With no problem there is no notice, which leaves room for build_view's no-tray-icon notice. The
// final return covers a kind outside the listed enumerators.
std::optional<Line> problem_notice(const ServiceStatus& status) {
    if (!status.problem) return std::nullopt;
    switch (status.problem->kind) {
        case Problem::Kind::ServerUnreachable: return Line{"Can't reach Corvane. Retrying", Tone::Warn};
        case Problem::Kind::SiteNotTold:
            return Line{"Signed out here, but the site wasn't told. End it on the site", Tone::Warn};
        case Problem::Kind::Other: return Line{fmt::format("Problem: {}", status.problem->text), Tone::Warn};
    }
    return std::nullopt;
}

// Where no panel or tray shows the icon, this window stands for its menu:
// how to come back to it, and Quit.
Section running_section() {
    return Section{"running",
                   "Corvane keeps running",
                   {Line{"Corvane goes on uploading when you close this window. This desktop shows no tray icon for "
                         "it, so start Corvane again to open this window.",
                         Tone::Muted}},
                   {},
                   {Button{"Quit Corvane", message::Quit{}}}};
}

// The welcome's first screen: where the player stands on each of its four
// numbered steps, so what is left shows before the long cards below.
std::vector<std::string> welcome_steps(const ServiceStatus& status) {
    std::vector<std::string> steps;
    if (const auto* signed_in = std::get_if<sign_in_status::SignedInAs>(&status.sign_in)) {
        steps.push_back(fmt::format("1. Sign in: done, as {}.", signed_in->display_name));
    } else {
        steps.push_back("1. Sign in: not yet.");
    }
    // The folder counts as found in any state except NotFound.
    const bool folder_known = status.logs_folder.state != LogsFolderStatus::State::NotFound;
    steps.push_back(folder_known ? "2. Your World of Warcraft folder: found." : "2. Your World of Warcraft folder: "
                                                                               "not found yet: choose it below.");
    // Steps 3 and 4 need both a found folder and addon facts. Without them, the two steps are
    // merged into one waiting line, so the list has three entries and not four.
    if (!folder_known || !status.addon) {
        steps.push_back("3. The logging addon and 4. the set-up check: once the folder is found.");
        return steps;
    }
    steps.push_back(status.addon->state.present() ? "3. The logging addon: installed."
                                                  : "3. The logging addon: not installed (recommended).");
    steps.push_back(status.setup_check_on ? "4. Check the game's set-up: on."
                                          : "4. Check the game's set-up: off (recommended).");
    return steps;
}

// The push order is the window's top-to-bottom order. An optional section is left out when its
// builder returns nothing, and the updates section is added only when update facts exist.
std::vector<Section> service_sections(const ViewInputs& inputs, const WindowState& window) {
    const ServiceStatus& status = *inputs.status;
    std::vector<Section> sections;
    sections.push_back(account_section(status, window));
    sections.push_back(folder_section(status, window));
    if (auto addon = addon_section(status, window.welcome, inputs.now)) sections.push_back(std::move(*addon));
    if (auto setup = setup_section(status, window.welcome)) sections.push_back(std::move(*setup));
    sections.push_back(upload_section(status, window.selection, window.welcome));
    if (auto archive = archive_section(status)) sections.push_back(std::move(*archive));
    sections.push_back(login_section(inputs.start_at_login));
    if (inputs.update) sections.push_back(updates_section(*inputs.update, inputs.version, inputs.now));
    return sections;
}

}  // namespace

View build_view(const ViewInputs& inputs) {
    // A static default WindowState stands in when inputs.window is null, so the code below can
    // always use a reference.
    static const WindowState no_window;
    const WindowState& window = inputs.window ? *inputs.window : no_window;
    View view;
    view.title = window.welcome ? "Welcome to Corvane" : "Corvane settings";
    if (window.welcome) {
        view.intro = {
            "Corvane uploads your World of Warcraft combat log while you play, so your group's live session shows, "
            "between pulls, who kicked, who used their cooldowns, and what went wrong.",
            inputs.icon_shown ? "Sign in, check the game's folder, and you're set. Everything here stays in Settings… "
                                "in Corvane's menu."
                              : "Sign in, check the game's folder, and you're set. Everything here stays in this "
                                "window: start Corvane again to open it.",
        };
    }
    view.done = Button{"Done", message::Close{}, true, true};
    view.footer = fmt::format("Corvane {}", inputs.version);
    view.scroll_to = window.scroll_to;
    // A stopped service wins over any status: no sections are built, only the notice.
    if (inputs.service_stopped) {
        view.notice = Line{"Something went wrong. Quit and reopen Corvane", Tone::Bad};
    } else if (!inputs.status) {
        view.notice = Line{"Starting…", Tone::Muted};
    } else {
        view.notice = problem_notice(*inputs.status);
        view.sections = service_sections(inputs, window);
        if (window.welcome) {
            for (auto& step : welcome_steps(*inputs.status)) view.intro.push_back(std::move(step));
        }
    }
    // This step runs in every state, so even a stopped or starting service leaves the window
    // offering Quit.
    if (!inputs.icon_shown) {
        if (!view.notice) {
            view.notice = Line{"No tray icon shows Corvane on this desktop: its settings, and Quit, are in this window.",
                               Tone::Muted};
        }
        view.sections.push_back(running_section());
    }
    return view;
}

}  // namespace corvane
