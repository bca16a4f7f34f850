// The texts of the tray's boxes: what the player is told after choosing a
// logs folder, and what the addon and tidy-up questions explain. The settings
// window explains the same things in the same words.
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

// The addon question: its title and agreeing button, for an addon that is
// missing or outdated; none for any other state.
struct AddonQuestion {
    std::string title;
    std::string agree;  // "Install" or "Update"
};
std::optional<AddonQuestion> addon_question(AddonState::Kind kind);

// The addon's explanation, in paragraphs; addon_folder is where it goes.
std::vector<std::string> addon_explanation(const std::filesystem::path& addon_folder, const std::string& agree,
                                           bool sharing_turned_off);

// How long the game must leave a log alone before it is archived.
inline constexpr const char* archive_wait_text = "12 hours";

// The archive's explanation for this logs folder, in paragraphs.
std::vector<std::string> archive_explanation(const std::filesystem::path& logs_folder);

// Paragraphs joined by one empty line, as a box shows them.
std::string paragraphs_text(const std::vector<std::string>& paragraphs);

}  // namespace corvane
