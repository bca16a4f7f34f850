// The logging addon, character data and game set-up sections of the settings window.
#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/game/addon_installer.h"
#include "agent/window/explanations.h"
#include "agent/window/section_title.h"
#include "agent/window/view_builder.h"
#include "agent/window/window_text.h"

namespace corvane {

namespace {

// Inside the window the explanation names the switch's place there: below,
// with the character-data lines, once the addon is installed.
void add_description(Section& section, const std::string& action, const std::filesystem::path& addon_folder,
                     bool sharing_off) {
    // Only the "Update" action can point at the switch below, because in the outdated case
    // add_character_data adds that switch to the same section. For "Install" the switch exists
    // only once the addon is installed.
    const char* sharing_switch = action == "Update" ? sharing_switch_below : sharing_switch_once_installed;
    for (auto& paragraph : addon_explanation(addon_folder, action, sharing_off, sharing_switch)) {
        section.lines.push_back({std::move(paragraph), Tone::Plain});
    }
}

// Picks the single state line shown under the sharing switch, checking in this order: not signed
// in, then a problem, then the time of the last upload, then whether there are account files.
// Every path returns a line.
std::optional<Line> character_data_state_line(const ServiceStatus& status, const CharacterDataStatus& data,
                                              WallTime now) {
    if (!std::holds_alternative<sign_in_status::SignedInAs>(status.sign_in)) {
        return Line{"Sign in to upload it.", Tone::Muted};
    }
    // A problem outranks the last upload time, so a failure that follows an earlier success shows
    // the failure.
    if (data.problem) {
        switch (data.problem->kind) {
            case CharacterDataProblem::Kind::Retrying: return Line{"Can't upload it right now. Retrying.", Tone::Warn};
            case CharacterDataProblem::Kind::Refused:
                return Line{fmt::format("Corvane refused it ({}). It's uploaded again when the game next saves it.",
                                        data.problem->text),
                            Tone::Warn};
            // A problem of the Other kind is shown as the whole line, using its own text with the
            // first letter capitalised.
            case CharacterDataProblem::Kind::Other: return Line{capitalised(data.problem->text), Tone::Warn};
        }
    }
    if (data.last_upload) {
        return Line{fmt::format("Last uploaded {}.", time_since_text(*data.last_upload, now)), Tone::Good};
    }
    // Account files with no upload yet mean a record is waiting to go up. With no files, the game
    // hasn't written a record yet.
    if (data.account_files > 0) return Line{"Not uploaded yet.", Tone::Muted};
    return Line{"Nothing to upload yet: the game writes the record when you log out, type /reload, or exit.",
                Tone::Muted};
}

// Adds the character-data lines and a button that flips sharing to the other setting. Nothing is
// added when the status has no character data.
void add_character_data(Section& section, const ServiceStatus& status, WallTime now) {
    if (!status.character_data) return;
    const CharacterDataStatus& data = *status.character_data;
    // Only a sharing value equal to true counts as on here, and every other value shows the off
    // lines. By contrast, sharing_off in addon_section needs the value to equal false.
    if (data.sharing == true) {
        section.lines.push_back({"Sharing your character data: on.", Tone::Plain});
        section.lines.push_back(
            {"Corvane uploads the addon's record to your Corvane account when the game saves it (when you log out, "
             "type /reload, or exit). Your bags, bank, vault, and currencies are visible only to you.",
             Tone::Muted});
        if (auto line = character_data_state_line(status, data, now)) section.lines.push_back(std::move(*line));
        section.buttons.push_back({"Stop sharing my character data", message::SetCharacterData{false}});
    } else {
        section.lines.push_back({"Sharing your character data: off.", Tone::Plain});
        section.lines.push_back({"Turn it on to upload the addon's record to your Corvane account, for your character "
                                 "pages. Your bags, bank, vault, and currencies are visible only to you.",
                                 Tone::Muted});
        section.buttons.push_back({"Share my character data", message::SetCharacterData{true}});
    }
}

// Maps the set-up check's severities onto the window's tones, with Info becoming muted. The return
// after the switch covers any value outside the enumerators.
Tone tone_of(SetupLine::Severity severity) {
    switch (severity) {
        case SetupLine::Severity::Good: return Tone::Good;
        case SetupLine::Severity::Warn: return Tone::Warn;
        case SetupLine::Severity::Info: return Tone::Muted;
    }
    return Tone::Muted;
}

}  // namespace

// Builds the addon section, or returns nothing when there is no addon status, no known logs
// folder, or no AddOns folder that can be derived from it. The addon's folder is worked out from
// the logs folder so the explanation can say where the addon goes. The character-data switch
// appears only for an outdated, current or newer copy.
std::optional<Section> addon_section(const ServiceStatus& status, bool welcome, WallTime now) {
    if (!status.addon || !status.logs_folder.path || status.logs_folder.state == LogsFolderStatus::State::NotFound) {
        return std::nullopt;
    }
    const auto addons = addons_folder_of(*status.logs_folder.path);
    if (!addons) return std::nullopt;
    const std::filesystem::path folder = corvane_folder_of(*addons);
    // With no character data at all, sharing_off stays false, so the explanation is worded as if
    // sharing were on.
    const bool sharing_off = status.character_data && status.character_data->sharing == false;
    Section section{"addon", section_title("The logging addon (recommended)", welcome, 3)};
    const AddonState& state = status.addon->state;
    switch (state.kind) {
        case AddonState::Kind::NotInstalled:
            // A note about an earlier refusal or removal comes before the explanation. "No thanks"
            // is offered only while the offer is still open.
            if (status.addon_offer == AddonOffer::TurnedDown) {
                section.lines.push_back({"You said no thanks, so Corvane doesn't recommend it. You can still install "
                                         "it here.",
                                         Tone::Muted});
            } else if (status.addon_offer == AddonOffer::Removed) {
                section.lines.push_back(
                    {"You removed it, so Corvane won't put it back. You can install it again here.", Tone::Muted});
            }
            add_description(section, "Install", folder, sharing_off);
            section.buttons.push_back({"Install", message::InstallAddon{}, true});
            if (status.addon_offer == AddonOffer::Open) section.buttons.push_back({"No thanks", message::DeclineAddon{}});
            break;
        // An empty version string means the installed copy's version is unknown, so the line
        // doesn't name one.
        case AddonState::Kind::Outdated:
            section.lines.push_back(
                {state.version.empty()
                     ? std::string("An older copy is installed (or one of its files was changed).")
                     : fmt::format("Version {} is installed (or one of its files was changed): update it.", state.version),
                 Tone::Warn});
            add_description(section, "Update", folder, sharing_off);
            section.buttons.push_back({"Update", message::InstallAddon{}, true});
            // An outdated copy still keeps its record, so the sharing switch appears under the
            // update as well.
            add_character_data(section, status, now);
            break;
        // Another addon with the same name gets only this warning: no description, buttons or
        // character-data lines.
        case AddonState::Kind::OtherAddon:
            section.lines.push_back(
                {"Another addon named Corvane is in AddOns. Corvane leaves it alone.", Tone::Warn});
            break;
        case AddonState::Kind::Current:
        // A copy newer than the expected one is shown the same way as a current one.
        case AddonState::Kind::Newer:
            section.lines.push_back({"Installed.", Tone::Good});
            // updated_to is set only after an automatic update, and the new code needs /reload
            // before the game runs it.
            if (status.addon->updated_to) {
                section.lines.push_back(
                    {fmt::format("Updated to {} automatically. Type /reload in game to load it.", *status.addon->updated_to),
                     Tone::Plain});
            }
            section.lines.push_back(
                {"It turns on combat logging (and Advanced Combat Logging) when you enter a dungeon or raid, and keeps "
                 "a record of your characters: gear, bags, banks, Great Vault, currencies, keystone, and this week's "
                 "keys.",
                 Tone::Muted});
            add_character_data(section, status, now);
            break;
    }
    return section;
}

// Builds the set-up check section, shown only when there is addon status. With the check on but no
// result yet, it shows "Checking…"; once a result exists, it shows each result line with its
// severity turned into a tone.
std::optional<Section> setup_section(const ServiceStatus& status, bool welcome) {
    if (!status.addon) return std::nullopt;
    Section section{"setup", section_title("Check the game's set-up (recommended)", welcome, 4)};
    if (status.setup_check_on) {
        section.lines.push_back({"On.", Tone::Good});
        if (!status.setup_check) {
            section.lines.push_back({"Checking…", Tone::Muted});
        } else {
            for (const auto& line : setup_lines(*status.setup_check)) {
                section.lines.push_back({line.text, tone_of(line.severity)});
            }
        }
        section.lines.push_back(
            {"Checked again every 30 seconds. Nothing it reads leaves this computer.", Tone::Muted});
        section.buttons.push_back({"Turn off", message::SetSetupCheck{false}});
    } else {
        section.lines.push_back({"Off.", Tone::Muted});
        section.lines.push_back(
            {"Corvane can check that the game is set up for it: Advanced Combat Logging on, the Corvane addon current "
             "for the game and turned on for the characters you've played in the last 14 days, and no other logging "
             "addon (Loggerhead, AutoCombatLogger) on alongside it.",
             Tone::Plain});
        section.lines.push_back(
            {"To do that it reads a few small files in the World of Warcraft folder, and only what it needs from them: "
             "the game's version, the Advanced Combat Logging setting, those addons' .toc files, and your recent "
             "characters' AddOns lists. Nothing it reads leaves this computer, and it never keeps or sends your "
             "account name, and never reads chat, macros, or other addons' saved settings.",
             Tone::Plain});
        section.buttons.push_back({"Turn on", message::SetSetupCheck{true}});
    }
    return section;
}

}  // namespace corvane
