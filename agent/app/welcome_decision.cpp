/*
 * Decides the welcome once. Unreadable settings or an earlier welcome open nothing, and a
 * signed-in player with a logs folder is only marked welcomed; otherwise the welcome opens if the
 * window can.
 */
#include "agent/app/welcome_decision.h"

#include <fmt/format.h>

namespace corvane {

WelcomeDecision decide_welcome(const Result<Settings, SettingsError>& settings, const std::function<bool()>& signed_in,
                               const std::function<bool()>& logs_folder_known, bool window_can_open,
                               const std::function<void(const std::string&)>& log) {
    if (!settings) {
        log(fmt::format("can't read the settings ({}): the welcome doesn't open", settings.error().text()));
        return WelcomeDecision::Nothing;
    }
    if (settings->welcomed) return WelcomeDecision::Nothing;
    // The stored logs folder is checked before logs_folder_known, so the search runs only when
    // none is stored.
    if (signed_in() && (settings->logs_folder || logs_folder_known())) return WelcomeDecision::MarkWelcomed;
    return window_can_open ? WelcomeDecision::OpenWelcome : WelcomeDecision::Nothing;
}

}  // namespace corvane
