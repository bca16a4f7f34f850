// What the tray asks of the settings window's host: a window holding the
// built-in page in a web view, which draws the views it is given and hands
// back the messages the page posts. On Linux the host is a program of its
// own (corvane-settings-window) so that the tray never loads the web view;
// WebView2 runs its own processes in the same way. Every call comes from the
// UI thread and every event is delivered on it; a host that ends or fails
// tells so once and is then closed.
#pragma once

#include <functional>
#include <string>

#include "agent/base/result.h"

namespace corvane {

class SettingsHost {
public:
    struct Events {
        // A message the page posted, already checked for its origin and size.
        std::function<void(const std::string& text)> page_message;
        // A line for the tray's log (a refused navigation or message).
        std::function<void(const std::string& line)> log;
        // The player closed the window.
        std::function<void()> closed;
        // The window couldn't be made: the web view is unusable in this run.
        std::function<void(const std::string& why)> failed;
        // The host ended without being asked to (it crashed or was killed).
        std::function<void(const std::string& why)> ended;
    };

    virtual ~SettingsHost() = default;
    // Starts the window; its events come until close() or one of the ending
    // events. The error: it couldn't be started at all.
    virtual Status open(Events events) = 0;
    // view_json: the View as compact JSON; the window takes its title from it.
    virtual Status render(const std::string& view_json) = 0;
    // Shows the window, restores it and brings it to the front.
    virtual void raise() = 0;
    // Ends the window; no event comes after it.
    virtual void close() = 0;
};

}  // namespace corvane
