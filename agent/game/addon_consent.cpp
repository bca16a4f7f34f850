#include "agent/game/addon_consent.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/game/addon_installer.h"

namespace corvane {

std::string addon_installed_note(const std::filesystem::path& addon_folder) {
    return fmt::format("logging addon {} installed in {}", built_in_addon_version(), path_text(addon_folder));
}

std::vector<std::string> record_addon_consent(Settings& settings, WallTime now) {
    AddonConsent consent{addon_consent_revision, utc_date(now), std::nullopt};
    std::vector<std::string> notes{fmt::format(
        "consent to the Corvane addon recorded (revision {}, {}): Corvane keeps it updated", consent.revision,
        consent.agreed_on)};
    settings.addon_consent = std::move(consent);
    if (!settings.share_character_data) {
        settings.share_character_data = true;
        notes.push_back("sharing character data turned on (agreed with the addon's install)");
    }
    return notes;
}

}  // namespace corvane
