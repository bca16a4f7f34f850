// The settings window's host on Linux: corvane-settings-window, started
// through GIO's subprocess runner when the window opens and ended when it
// closes, so WebKitGTK's libraries and processes never live in the tray.
// Views and raises go down its standard input, its lines come up its
// standard output, both one JSON line each, read on GLib's main loop. A host
// that ends without being asked is reported once as ended (or as failed when
// it said so). UI thread only.
#pragma once

#include <filesystem>
#include <memory>

#include "agent/app/settings_host.h"

namespace corvane {

class ProcessSettingsHost final : public SettingsHost {
public:
    explicit ProcessSettingsHost(std::filesystem::path program);
    ~ProcessSettingsHost() override;

    Status open(Events events) override;
    Status render(const std::string& view_json) override;
    void raise() override;
    void close() override;

    struct Session;

private:
    Status write_line(const std::string& line);

    std::filesystem::path program_;
    std::shared_ptr<Session> session_;
};

}  // namespace corvane
