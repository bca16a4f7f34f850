// The web view the settings window is drawn in, as this system names it: in
// the start-up line, the menu entry offered when it is missing, and the page
// that entry opens; and the start-up check of which version is installed.
// The tray never loads the web view's libraries to ask: on Linux the window
// runs in a program of its own (see tray/webkit), on Windows only the
// runtime's small loader is loaded, and let go again. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agent/base/result.h"

namespace corvane::platform {

struct WebViewWords {
    const char* short_name;     // "WebView2"
    const char* name;           // "Microsoft Edge WebView2"
    const char* download_page;  // where the player gets it
    // The oldest version the window works with ("2.40"); empty: any.
    const char* minimum_version;
};

const WebViewWords& web_view_words();

// The installed web view's version ("130.0.2849.80"), asked of what lies in
// program_folder, the running program's own folder:
// - Windows: WebView2's loader, WebView2Loader.dll, shipped beside the
//   program, is asked for the version of the runtime installed for any
//   browser folder. Nothing when the loader isn't there or says no runtime
//   is installed; an error when the loader is there but can't be loaded or
//   its answer is a failure of another kind.
// - Linux: the settings window's program, corvane-settings-window, is run
//   with --version (for 20 s at most) and its answer line read. Starting it
//   also shows that it and its libraries are installed, so its missing, its
//   failing to start or its ending without an answer is an error that says
//   which. It never answers nothing.
Result<std::optional<std::string>> installed_web_view_version(const std::filesystem::path& program_folder);

}  // namespace corvane::platform
