// What Corvane explains before the player agrees to the addon or to tidying
// up old logs: the settings window's sections show these paragraphs, and the
// faces' boxes ask in the same words. Pure.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// The addon's explanation, in paragraphs; addon_folder is where it goes.
std::vector<std::string> addon_explanation(const std::filesystem::path& addon_folder, const std::string& agree,
                                           bool sharing_turned_off);

// How long the game must leave a log alone before it is archived.
inline constexpr const char* archive_wait_text = "12 hours";

// The archive's explanation for this logs folder, in paragraphs.
std::vector<std::string> archive_explanation(const std::filesystem::path& logs_folder);

}  // namespace corvane
