#include "agent/app/dialog_texts.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane {

namespace {

constexpr const char* logging_advice =
    "in the game, turn on Advanced Combat Logging (Options > System > Network), then type /combatlog in chat before "
    "your key";

}  // namespace

std::optional<BoxText> chosen_folder_box(const ChosenFolder& chosen) {
    if (auto refusal = unusable_text(chosen)) {
        return BoxText{BoxText::Level::Warning, fmt::format("That folder can't be used: {}", *refusal)};
    }
    const auto& usable = std::get<chosen_folder::Usable>(chosen);
    const std::string folder = path_text(usable.logs_folder);
    using State = chosen_folder::Usable::State;
    switch (usable.state) {
        case State::HasCombatLogs: return std::nullopt;
        case State::NotCreatedYet:
            return BoxText{BoxText::Level::Information,
                           fmt::format("Corvane will read {}. It doesn't exist yet: {}.", folder, logging_advice)};
        case State::LogsWithoutLogsYet:
            return BoxText{BoxText::Level::Information,
                           fmt::format("Corvane will read {}. There's no combat log in it yet: {}.", folder, logging_advice)};
        case State::NoLogsAndNotLogs:
            return BoxText{BoxText::Level::Information,
                           fmt::format("Corvane will read {}, but it isn't named Logs and has no combat log in it: is it "
                                       "the right folder? The game writes its logs in World of Warcraft/_retail_/Logs.",
                                       folder)};
    }
    return std::nullopt;
}

std::optional<AddonQuestion> addon_question(AddonState::Kind kind) {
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

std::string paragraphs_text(const std::vector<std::string>& paragraphs) {
    std::string text;
    for (const auto& paragraph : paragraphs) {
        if (!text.empty()) text += "\n\n";
        text += paragraph;
    }
    return text;
}

}  // namespace corvane
