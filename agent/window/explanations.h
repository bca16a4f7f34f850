// What Corvane explains before the player agrees to the addon or to tidying
// up old logs: the settings window's sections show these paragraphs, and the
// faces' boxes ask in the same words. Pure.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// Where the player switches sharing character data, as the explanation
// says it: a box names Settings; the window names the place in it.
inline constexpr const char* sharing_switch_in_settings = "in Settings";
inline constexpr const char* sharing_switch_below = "below";
inline constexpr const char* sharing_switch_once_installed = "here once the addon is installed";

// The addon's explanation, in paragraphs; addon_folder is where it goes.
std::vector<std::string> addon_explanation(const std::filesystem::path& addon_folder, const std::string& agree,
                                           bool sharing_turned_off, const std::string& sharing_switch);

// What signing out means, asked before it happens (in the window's account
// card, or a box from the menu), in paragraphs; in_key: a key is under way.
std::vector<std::string> sign_out_question(bool in_key);

// How long the game must leave a log alone before it is archived.
inline constexpr const char* archive_wait_text = "12 hours";

// The archive's explanation for this logs folder, in paragraphs.
std::vector<std::string> archive_explanation(const std::filesystem::path& logs_folder);

}  // namespace corvane
