// Where the settings window is shown: in the embedded web view when the
// start-up check found it and the face has one, else, when the face has one, in the player's own
// browser (BrowserSettingsHost), else nowhere and the menu keeps the
// settings. Every face asks this one rule. Pure.
#pragma once

#include "agent/app/settings_host.h"
#include "agent/window/web_view_check.h"
#include "platform/web_view.h"

namespace corvane {

struct SettingsHostChoice {
    SettingsHost* host = nullptr;  // none: the menu keeps the settings
    bool in_browser = false;
    // The check as the tray carries on with it: whether the window can open,
    // and the start-up line saying where it opens.
    WebViewCheck web_view;
};

SettingsHostChoice choose_settings_host(const WebViewCheck& check, SettingsHost* embedded, SettingsHost* browser,
                                        const platform::WebViewWords& words);

}  // namespace corvane
