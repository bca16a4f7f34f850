// The web view the settings window is drawn in, as this system names it: in
// the start-up line, the menu entry offered when it is missing, and the page
// that entry opens. The window itself runs in a program of its own (see
// tray/webkit), so the tray never loads the web view's libraries.
#pragma once

namespace corvane::platform {

struct WebViewWords {
    const char* short_name;     // "WebView2"
    const char* name;           // "Microsoft Edge WebView2"
    const char* download_page;  // where the player gets it
    // The oldest version the window works with ("2.40"); empty: any.
    const char* minimum_version;
};

const WebViewWords& web_view_words();

}  // namespace corvane::platform
