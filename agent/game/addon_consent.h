// The player's Install of Corvane's addon, the same from every front end: the
// addon's files go into the game of the logs folder, and the consent the
// player gives by it is recorded in the settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "agent/config/settings.h"

namespace corvane {

// The revision of the consent text the player agrees to by installing. Only
// a consent of this revision lets Corvane update the addon by itself.
inline constexpr std::uint32_t addon_consent_revision = 2;

inline constexpr const char* no_game_folder_for_addon_text = "no game folder to install the logging addon in";

// The files are in place; the consent is still to be recorded, by the
// front end's own read-change-save of the settings.
struct AddonInstalled {
    std::filesystem::path addon_folder;
    WallTime at;

    // "logging addon {} installed in {}"
    std::string note() const;
    // Records the consent (this revision, agreed on the install's day in UTC,
    // not withdrawn) and, when the player never chose about sharing character
    // data, turns it on. Gives the notes to log after note(), in order.
    std::vector<std::string> record_consent(Settings& settings) const;
};

// The error is the installer's sentence; nothing of the settings changed.
Result<AddonInstalled> install_addon_on_request(const std::filesystem::path& logs_folder, WallTime now);

// "couldn't install the logging addon: {}"
std::string addon_install_failed_text(const Error& error);

}  // namespace corvane
