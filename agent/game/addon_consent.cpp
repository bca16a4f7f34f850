/*
 * Turns an install of the built-in addon into a value the front end can log and fold into its
 * settings. install_addon_on_request writes the files and stamps the time. note and record_consent
 * then give the lines to log, and record_consent changes only the Settings it is handed, so the
 * front end decides when they are saved.
 */
#include "agent/game/addon_consent.h"

#include <fmt/format.h>

#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/game/addon_installer.h"

namespace corvane {

std::string AddonInstalled::note() const {
    return fmt::format("logging addon {} installed in {}", built_in_addon_version(), path_text(addon_folder));
}

std::vector<std::string> AddonInstalled::record_consent(Settings& settings) const {
    AddonConsent consent{addon_consent_revision, utc_date(at), std::nullopt};
    std::vector<std::string> notes{fmt::format(
        "consent to the Corvane addon recorded (revision {}, {}): Corvane keeps it updated", consent.revision,
        consent.agreed_on)};
    settings.addon_consent = std::move(consent);
    // Turned on only when not already set; a setting that is already on stays as it is and adds no
    // note.
    if (!settings.share_character_data) {
        settings.share_character_data = true;
        notes.push_back("sharing character data turned on (agreed with the addon's install)");
    }
    return notes;
}

Result<AddonInstalled> install_addon_on_request(const std::filesystem::path& logs_folder, WallTime now) {
    auto installed = install_addon_for_logs_folder(logs_folder);
    if (!installed) return fail(installed.error());
    return AddonInstalled{std::move(installed.value()), now};
}

std::string addon_install_failed_text(const Error& error) {
    return fmt::format("couldn't install the logging addon: {}", error.text);
}

}  // namespace corvane
