#include "agent/app/settings_host_choice.h"

#include <fmt/format.h>

namespace corvane {

SettingsHostChoice choose_settings_host(const WebViewCheck& check, SettingsHost* embedded, SettingsHost* browser,
                                        const platform::WebViewWords& words) {
    if (check.found || !browser) return {embedded, false, check};
    return {
        browser,
        true,
        {true, fmt::format("no {} ({}): the settings open in the browser", words.short_name, check.why), check.why}};
}

}  // namespace corvane
