// The settings window's host as a record of what the tray asked of it, with
// the events the tray gave it kept so a test can play the page and the
// player: post a message, close the window, end the host.
#pragma once

#include <string>
#include <vector>

#include "agent/app/settings_host.h"

namespace corvane::testing {

class RecordingSettingsHost final : public SettingsHost {
public:
    std::vector<std::string> calls;  // "open", "raise", "close", "render"
    std::vector<std::string> views;  // every view sent, in order
    std::optional<Error> open_fails;
    std::optional<Error> render_fails;
    Events events;

    Status open(Events given) override {
        calls.push_back("open");
        if (open_fails) return fail(*open_fails);
        events = std::move(given);
        return {};
    }
    Status render(const std::string& view_json) override {
        calls.push_back("render");
        if (render_fails) return fail(*render_fails);
        views.push_back(view_json);
        return {};
    }
    void raise() override { calls.push_back("raise"); }
    void close() override { calls.push_back("close"); }

    void post(const std::string& text) { events.page_message(text); }
    std::size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

}  // namespace corvane::testing
