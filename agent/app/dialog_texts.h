// The texts of the faces' boxes: what the player is told after choosing a
// logs folder, and the addon question's title and button. The addon and
// tidy-up questions explain themselves in the settings window's words
// (agent/window/explanations.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/game/addon_state.h"
#include "agent/game/chosen_folder.h"

namespace corvane {

struct BoxText {
    enum class Level { Information, Warning, Error };
    Level level = Level::Information;
    std::string text;
    bool operator==(const BoxText&) const = default;
};

// The box after a folder was chosen; none when it already holds a combat log.
std::optional<BoxText> chosen_folder_box(const ChosenFolder& chosen);

// The question before a folder with no game and no combat log replaces the
// logs folder in use (in_use: none when no folder is known, and then no
// question: any folder is better than none). The player may have picked it
// by mistake, with a subfolder highlighted in the chooser.
struct FolderQuestion {
    std::string title;
    BoxText text;
    std::string agree;
    std::string cancel;
};
std::optional<FolderQuestion> chosen_folder_question(const ChosenFolder& chosen,
                                                     const std::optional<std::filesystem::path>& in_use);

// The addon question: its title and agreeing button, for an addon that is
// missing or outdated; none for any other state.
struct AddonQuestion {
    std::string title;
    std::string agree;  // "Install" or "Update"
};
std::optional<AddonQuestion> addon_question(AddonState::Kind kind);

// The boxes a face shows before its loop runs: another Corvane runs on these
// settings, or this one can't start (why: the sentence from its log).
BoxText already_running_box();
BoxText cant_start_box(const std::string& why);

// Paragraphs joined by one empty line, as a box shows them.
std::string paragraphs_text(const std::vector<std::string>& paragraphs);

}  // namespace corvane
