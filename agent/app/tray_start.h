// What a face's program settles between the one start
// (agent/front_end/program_run.h) and its loop, the same on every system:
// whether this is a development run, the start-at-login entry, the welcome,
// and the TrayApp's configuration with the self-update's setup. What differs
// by system comes in as values (this program's path, the web view's check,
// the folders) and one call (the system's record of what starts at login).
// Runs on the main thread before the loop; every failure is logged and the
// program carries on without what failed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/app/settings_host.h"
#include "agent/app/tray_app.h"
#include "agent/autostart/start_at_login.h"
#include "agent/base/result.h"
#include "agent/process/program_log.h"
#include "agent/service/service_config.h"
#include "agent/service/ui_hop.h"
#include "agent/window/web_view_check.h"
#include "platform/environment.h"

namespace corvane {

struct TrayStart {
    platform::EnvLookup env;
    ConfigFolder config;
    std::shared_ptr<ProgramLog> log;
    std::shared_ptr<const Clock> clock;
    // The one start's: the service's configuration and the server it names.
    ServiceConfig service;
    std::string server;
    // This program, as starting at login names it; the error: it can't be told.
    Result<std::filesystem::path> program;
    // The system's record of what starts at login, for the program at that path.
    std::function<Result<std::unique_ptr<LoginEntryStore>>(const std::filesystem::path& program)> login_store;
    WebViewCheck web_view;
    SettingsHost* settings_host = nullptr;             // the embedded web view's; none: this face has none
    SettingsHost* browser_host = nullptr;              // the player's browser's, where the web view is missing
    std::shared_ptr<UiThread> ui;                      // the loop's, for the update's reports
    std::string home_folder;                           // taken out of the support zip's texts
    std::string system;                                // "linux x86_64"
    std::optional<std::filesystem::path> save_folder;  // where the support zip is proposed
};

TrayAppConfig tray_app_config(TrayStart start);

}  // namespace corvane
