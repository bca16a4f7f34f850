// The settings window's host where no web view can be had: the built-in page
// served to the player's own browser from a loopback HTTP server inside the
// tray. The server listens on 127.0.0.1 at a port the system picks, only
// while the window counts as open: from open() until close(), or until no
// page has held the settings for the grace time (the player closed the tab),
// which the host reports as the window closed. Its address carries a fresh
// 128-bit secret; the requests it answers are those of browser_guard.h.
// Views go down a server-sent event stream, messages come up as POSTs. One
// page holds the settings at a time: the first stream gets the page's id,
// which its messages must carry; a second page is told the settings are open
// elsewhere, and a stale page's messages are refused.
//
// Threads: open, render, raise and close on the UI thread; the server's own
// threads answer requests, and every event reaches the tray through the
// UiThread, never after close(). A server that can't listen or a browser
// that can't be started fails open(). Plain C++ over cpp-httplib: no call of
// one system, so every face uses it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/app/settings_host.h"
#include "agent/base/clock.h"
#include "agent/service/ui_hop.h"
#include "agent/window/browser_guard.h"

namespace corvane {

class BrowserSettingsHost final : public SettingsHost {
public:
    // open_address: the system's opener, given the page's address.
    using Opener = std::function<Status(const std::string& address)>;

    BrowserSettingsHost(std::shared_ptr<UiThread> ui, Opener open_address, std::shared_ptr<const Clock> clock,
                        Duration grace = seconds(60));
    ~BrowserSettingsHost() override;
    BrowserSettingsHost(const BrowserSettingsHost&) = delete;
    BrowserSettingsHost& operator=(const BrowserSettingsHost&) = delete;

    Status open(Events events) override;
    Status render(const std::string& view_json) override;
    // A browser tab can't be brought forward: with no page holding the
    // settings the address is opened again; with one, nothing happens.
    void raise() override;
    void close() override;

    // The open page's address (for the tests, which play the browser).
    std::optional<BrowserAddress> address() const;

    struct Shared;

private:
    std::shared_ptr<UiThread> ui_;
    Opener open_address_;
    std::shared_ptr<const Clock> clock_;
    Duration grace_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace corvane
