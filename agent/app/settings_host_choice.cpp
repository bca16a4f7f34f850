#include "agent/app/settings_host_choice.h"

#include <fmt/format.h>

namespace corvane {

SettingsHostChoice choose_settings_host(const WebViewCheck& check, SettingsHost* embedded, SettingsHost* browser,
                                        const platform::WebViewWords& words) {
    if ((check.found && embedded) || !browser) return {embedded, false, check};
    // A face with no embedded view at all (the Windows face until it has one) reports it found.
    const std::string why = check.found ? std::string("none in this program") : check.why;
    return {
        browser, true, {true, fmt::format("no {} ({}): the settings open in the browser", words.short_name, why), why}};
}

}  // namespace corvane
