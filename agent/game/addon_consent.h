// The player's agreement to Corvane's addon, recorded the same way by every
// front end that installs it on the player's request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/base/clock.h"
#include "agent/config/settings.h"

namespace corvane {

// The revision of the consent text the player agrees to by installing. Only
// a consent of this revision lets Corvane update the addon by itself.
inline constexpr std::uint32_t addon_consent_revision = 2;

// "logging addon {} installed in {}"
std::string addon_installed_note(const std::filesystem::path& addon_folder);

// Records the consent (this revision, agreed today in UTC, not withdrawn)
// and, when the player never chose about sharing character data, turns it
// on. Gives the notes to log, in order.
std::vector<std::string> record_addon_consent(Settings& settings, WallTime now);

}  // namespace corvane
