/*
 * Turns the result of choosing a logs folder, the addon's state and start-up failures into box
 * titles, texts and levels, and leaves the drawing to each face. A chosen folder goes first
 * through chosen_folder_box, which warns when the folder is unusable and otherwise informs
 * according to its state. chosen_folder_question separately asks before a usable but unlikely
 * folder replaces the one in use. Nothing here keeps state; each function only formats text.
 */
#include "agent/app/dialog_texts.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane {

namespace {

// A word joiner after the slash: a box wraps its text where it may, and
// "/combatlog" split over two lines no longer reads as what to type.
constexpr const char* logging_advice =
    "in the game, turn on Advanced Combat Logging (Options > System > Network), then type /\u2060combatlog in chat "
    "before your key";

}  // namespace

std::optional<BoxText> chosen_folder_box(const ChosenFolder& chosen) {
    // unusable_text gives the refusal sentence for a folder that can't be used. When it gives
    // nothing, the choice must hold Usable, because the std::get below throws bad_variant_access
    // otherwise.
    if (auto refusal = unusable_text(chosen)) {
        return BoxText{BoxText::Level::Warning, fmt::format("That folder can't be used: {}", *refusal)};
    }
    const auto& usable = std::get<chosen_folder::Usable>(chosen);
    const std::string folder = path_text(usable.logs_folder);
    using State = chosen_folder::Usable::State;
    switch (usable.state) {
        // A folder that already holds a combat log needs no box at all.
        case State::HasCombatLogs: return std::nullopt;
        case State::NotCreatedYet:
            return BoxText{BoxText::Level::Information,
                           fmt::format("Corvane will read {}. It doesn't exist yet: {}.", folder, logging_advice)};
        case State::LogsWithoutLogsYet:
            return BoxText{BoxText::Level::Information,
                           fmt::format("Corvane will read {}. There's no combat log in it yet: {}.", folder, logging_advice)};
        // The folder is neither named Logs nor holds a log, so the text points to the game's usual
        // logs path instead of repeating the logging advice.
        case State::NoLogsAndNotLogs:
            return BoxText{BoxText::Level::Information,
                           fmt::format("Corvane will read {}, but it isn't named Logs and has no combat log in it: is it "
                                       "the right folder? The game writes its logs in World of Warcraft/_retail_/Logs.",
                                       folder)};
    }
    // Reached only for a state outside the enumerators listed above; then no box is shown.
    return std::nullopt;
}

std::optional<FolderQuestion> chosen_folder_question(const ChosenFolder& chosen,
                                                     const std::optional<std::filesystem::path>& in_use) {
    const auto* usable = std::get_if<chosen_folder::Usable>(&chosen);
    // Asks only for a usable folder in the NoLogsAndNotLogs state while another folder is in use.
    // With no folder in use, the choice is taken without a question.
    if (!usable || usable->state != chosen_folder::Usable::State::NoLogsAndNotLogs || !in_use) return std::nullopt;
    // Both paths are lexically normalised, so C:/Games/Logs and C:/Games/./Logs count as one
    // folder and choosing the folder already in use asks nothing. The file system isn't touched,
    // so links are not resolved.
    if (usable->logs_folder.lexically_normal() == in_use->lexically_normal()) return std::nullopt;
    return FolderQuestion{
        "Use this folder for combat logs?",
        {BoxText::Level::Warning,
         fmt::format("{} isn't a World of Warcraft folder, and there's no combat log in it. The game writes its logs "
                     "in World of Warcraft/_retail_/Logs: choose that folder, or World of Warcraft itself.\n\nCorvane "
                     "goes on reading {} unless you use this one.",
                     path_text(usable->logs_folder), path_text(*in_use))},
        "Use it anyway",
        "Keep the folder in use"};
}

std::optional<AddonQuestion> addon_question(AddonState::Kind kind) {
    // Only missing and outdated addons get a question; any other kind gets none.
    if (kind == AddonState::Kind::NotInstalled) return AddonQuestion{"Install the Corvane logging addon?", "Install"};
    if (kind == AddonState::Kind::Outdated) return AddonQuestion{"Update the Corvane logging addon?", "Update"};
    return std::nullopt;
}

BoxText already_running_box() {
    return {BoxText::Level::Information,
            "Corvane is already running: look for its icon in the notification area, by the clock."};
}

BoxText cant_start_box(const std::string& why) {
    return {BoxText::Level::Error, fmt::format("Corvane can't start: {}", why)};
}

// The separator goes between paragraphs, never before the first or after the last: {"a", "b"}
// gives "a\n\nb", and an empty vector gives "". The test is on the text so far, so a leading empty
// paragraph adds no separator.
std::string paragraphs_text(const std::vector<std::string>& paragraphs) {
    std::string text;
    for (const auto& paragraph : paragraphs) {
        if (!text.empty()) text += "\n\n";
        text += paragraph;
    }
    return text;
}

}  // namespace corvane
