// Corvane's addon in the game's AddOns folder: where it goes, what is there
// now, and writing the built-in files. Runs on the caller's thread (the
// service's, or the command line's); every failure is an error value with
// the sentence to log, and nothing is ever written over an addon that isn't
// Corvane's own or is newer than the built-in one.
#pragma once

#include <filesystem>
#include <string>

#include "agent/base/result.h"
#include "agent/game/addon_state.h"

namespace corvane {

// The AddOns folder of the game whose logs folder this is: the logs folder's
// parent must be the game's _retail_ folder. The error is
// "{} isn't in the game's _retail_ folder".
Result<std::filesystem::path> addons_folder_of(const std::filesystem::path& logs_folder);

// The addon's own folder inside the AddOns folder.
std::filesystem::path corvane_folder_of(const std::filesystem::path& addons_folder);

// The "Version" field of the built-in .toc.
const std::string& built_in_addon_version();

AddonState tell_addon_state(const std::filesystem::path& addons_folder);

// Corvane's own addon is there and needs updating.
bool addon_outdated(const std::filesystem::path& addons_folder);

// Writes the built-in files into the addon's folder, each whole through a
// ".corvane-partial" file renamed over it. Gives the addon's folder.
Result<std::filesystem::path> install_addon(const std::filesystem::path& addons_folder);

// Installs into the AddOns folder of the game whose logs folder this is.
Result<std::filesystem::path> install_addon_for_logs_folder(const std::filesystem::path& logs_folder);

}  // namespace corvane
