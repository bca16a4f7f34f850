// The account and folder sections of the settings window.
#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/base/text.h"
#include "agent/window/explanations.h"
#include "agent/window/section_title.h"
#include "agent/window/view_builder.h"

namespace corvane {

namespace {

// The shared instruction for a folder that has no combat log yet. The folder section and
// pending_folder_of both splice it in after a colon, so it starts in lower case and has no full
// stop.
constexpr const char* no_log_hint =
    "in the game, turn on Advanced Combat Logging (Options > System > Network), then type /combatlog in chat "
    "before your key";

}  // namespace

// Builds the account section from the sign-in state alone, with one visitor branch for each state.
// In welcome mode the title comes from section_title with step 1; otherwise it is just "Account".
Section account_section(const ServiceStatus& status, const WindowState& window) {
    Section section{"account", window.welcome ? section_title("Sign in", true, 1) : "Account"};
    std::visit(Overloaded{
                   [&](const sign_in_status::Checking&) {
                       section.lines.push_back({"Checking your sign-in…", Tone::Muted});
                   },
                   [&](const sign_in_status::SignedOut& s) {
                       // When the signed-out state carries a reason, that reason is shown as a
                       // warning instead of the plain "Not signed in."
                       if (s.reason) section.lines.push_back({s.reason->text(), Tone::Warn});
                       else section.lines.push_back({"Not signed in.", Tone::Plain});
                       section.lines.push_back(
                           {"Signing in links this computer to your Corvane account, so your keys go to your live "
                            "session. The approval page opens in your browser.",
                            Tone::Muted});
                       section.buttons.push_back({"Sign in…", message::SignIn{}, true});
                   },
                   [&](const sign_in_status::SigningIn& s) {
                       section.lines.push_back(
                           {"Approve the sign-in in your browser. The page shows this code:", Tone::Plain});
                       // The code that the approval page also shows, on its own line with the
                       // third field set, so the player can compare the two.
                       section.lines.push_back({s.user_code, Tone::Plain, true});
                       section.buttons.push_back({"Open the approval page again", message::OpenApproval{}});
                       section.buttons.push_back({"Cancel sign-in", message::CancelSignIn{}});
                   },
                   [&](const sign_in_status::SignedInAs& s) {
                       section.lines.push_back({fmt::format("Signed in as {}", s.display_name), Tone::Good});
                       // While a sign-out is being confirmed, the question replaces the usual
                       // buttons. The early return stops "Open my live session" and a second "Sign
                       // out" from being added. The question gets its extra paragraph only when
                       // the status has an activity that is in a key.
                       if (window.confirming_sign_out) {
                           for (auto& paragraph : sign_out_question(status.activity && status.activity->in_key)) {
                               section.lines.push_back({std::move(paragraph), Tone::Warn});
                           }
                           section.buttons.push_back({"Sign out", message::SignOut{}});
                           section.buttons.push_back({"Stay signed in", message::KeepSignedIn{}, true});
                           return;
                       }
                       // The last field follows whether the status has a dashboard address. The
                       // button is added either way.
                       section.buttons.push_back(
                           {"Open my live session", message::OpenLiveSession{}, false, status.dashboard_url.has_value()});
                       section.buttons.push_back({"Sign out", message::SignOut{}});
                   },
               },
               status.sign_in);
    return section;
}

// Builds the folder section. It shows either a request to choose the folder, or the folder in use
// together with how it was found. After that comes the line of a pending choice, but only when
// that choice belongs to the folder now shown.
Section folder_section(const ServiceStatus& status, const WindowState& window) {
    Section section{"folder", section_title("Your World of Warcraft folder", window.welcome, 2)};
    const LogsFolderStatus& folder = status.logs_folder;
    // A folder with no found_by was picked by the player. This decides the opening line and
    // whether "Find it automatically" is offered.
    const bool chosen = !folder.found_by.has_value();
    // The folder counts as known only when a path is present and the state isn't NotFound. A path
    // that comes with NotFound is treated as no folder at all.
    const bool known = folder.state != LogsFolderStatus::State::NotFound && folder.path.has_value();
    if (!known) {
        section.lines.push_back({"World of Warcraft wasn't found where it's usually installed. Choose its folder (the "
                                 "World of Warcraft folder, its _retail_, or its Logs).",
                                 Tone::Warn});
        section.buttons.push_back({"Choose folder…", message::ChangeFolder{}, true});
        section.buttons.push_back({"Look again", message::LookAgain{}});
    } else {
        const char* first = chosen           ? "The folder you chose:"
                            : window.welcome ? "Corvane found your World of Warcraft logs folder:"
                                             : "Found automatically:";
        section.lines.push_back({first, Tone::Plain});
        section.lines.push_back({path_text(*folder.path), Tone::Plain, true});
        if (folder.state == LogsFolderStatus::State::FoundNoLogYet) {
            section.lines.push_back({fmt::format("No combat log in it yet: {}.", no_log_hint), Tone::Warn});
        }
        section.lines.push_back(
            {"Not the right one? Choose the World of Warcraft folder, its _retail_, or its Logs.", Tone::Muted});
        section.buttons.push_back({"Change folder…", message::ChangeFolder{}});
        if (chosen) section.buttons.push_back({"Find it automatically", message::FindAutomatically{}});
    }
    // The line of the last choice shows while the service reads the folder it belongs to.
    if (const auto& pending = window.pending_folder; pending && pending->line) {
        // in_use matches what the section shows: the path when the folder is known, and nothing
        // otherwise.
        const std::optional<std::filesystem::path> in_use = known ? folder.path : std::nullopt;
        // A pending choice that names a folder belongs here only when that folder matches the one
        // in use. A choice with no folder belongs only while no folder is in use. An unusable
        // choice is tied to the folder that was in use when it was made, so its refusal stays
        // under that folder until the service moves to another one.
        const bool belongs = pending->folder ? in_use && same_folder(*pending->folder, *in_use) : !in_use;
        if (belongs) section.lines.push_back(*pending->line);
    }
    return section;
}

// Turns the player's folder choice into the line to show and the folder that line belongs to. An
// unusable choice gives a refusal tied to the folder already in use. A usable choice is tied to
// its own logs folder, and it carries a warning line only when the folder doesn't exist yet, has
// no log yet or looks like the wrong folder.
PendingFolder pending_folder_of(const ChosenFolder& chosen, const std::optional<std::filesystem::path>& in_use) {
    if (const auto reason = unusable_text(chosen)) {
        return {Line{fmt::format("That folder can't be used: {}", *reason), Tone::Bad}, in_use};
    }
    // unusable_text returned nothing, so the choice is taken to be Usable here. std::get throws
    // bad_variant_access if it is not.
    const auto& usable = std::get<chosen_folder::Usable>(chosen);
    const std::string path = path_text(usable.logs_folder);
    std::optional<Line> line;
    switch (usable.state) {
        case chosen_folder::Usable::State::NotCreatedYet:
            line = Line{fmt::format("Corvane will read {}. It doesn't exist yet: {}.", path, no_log_hint), Tone::Warn};
            break;
        case chosen_folder::Usable::State::LogsWithoutLogsYet:
            line = Line{fmt::format("Corvane will read {}. There's no combat log in it yet: {}.", path, no_log_hint),
                        Tone::Warn};
            break;
        case chosen_folder::Usable::State::NoLogsAndNotLogs:
            line = Line{fmt::format("Corvane will read {}, but it isn't named Logs and has no combat log in it: is it "
                                    "the right folder? The game writes its logs in World of Warcraft/_retail_/Logs.",
                                    path),
                        Tone::Warn};
            break;
        // A folder that already has combat logs needs no remark. The line stays empty, so
        // folder_section adds nothing for this choice.
        case chosen_folder::Usable::State::HasCombatLogs: break;
    }
    return {line, usable.logs_folder};
}

}  // namespace corvane
