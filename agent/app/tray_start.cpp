/*
 * Turns the start-up facts into a TrayAppConfig, logging each decision through the program log. It
 * settles the start-at-login entry and chooses the settings window's host. It then decides the
 * welcome from the settings, the kept credentials and the game folder, and fills in the updater's
 * setup. The service config is moved into the result last, because the welcome checks read it
 * through a reference.
 */
#include "agent/app/tray_start.h"

#include <fmt/format.h>

#include "agent/api/user_agent.h"
#include "agent/app/settings_host_choice.h"
#include "agent/app/welcome_decision.h"
#include "agent/base/build_settings.h"
#include "agent/config/credentials.h"
#include "agent/config/settings.h"
#include "agent/process/start_environment.h"
#include "agent/update/update_build_settings.h"
#include "agent/update/update_check.h"
#include "platform/process.h"
#include "platform/web_view.h"

namespace corvane {

TrayAppConfig tray_app_config(TrayStart start) {
    const auto log = [program_log = start.log](const std::string& line) { program_log->write(line); };
    // A reference into start, not a copy: it must not be used after the move at the end.
    const ServiceConfig& service = start.service;

    LoginEntry login;
    bool development_run = false;
    // There are three cases. If the program path is unknown, the default LoginEntry is kept. In a
    // development run, the login entry is left alone and the updater is later given
    // development_run_reason. Otherwise, the stored entry is reconciled with the settings.
    if (!start.program) {
        log(fmt::format("can't tell where Corvane is ({}): not starting at login", start.program.error().text));
    } else if (is_development_run(start.env, *start.program)) {
        development_run = true;
        log("a development run: starting at login is left alone");
    } else {
        login = start_login_entry(start.login_store(*start.program), start.config, *start.program, log);
    }

    const SettingsHostChoice host = choose_settings_host(start.web_view, start.settings_host, start.browser_host,
                                                         platform::web_view_words());
    log(host.web_view.log_line);
    // The credential and game-folder checks are handed over as callables, and decide_welcome
    // chooses whether to run them. Credentials count only when loading succeeded and actually
    // returned some.
    const WelcomeDecision welcome = decide_welcome(
        read_settings(start.config),
        [&] {
            auto kept = load_credentials(service.credentials_folder, start.server);
            return kept && kept->has_value();
        },
        [&] { return std::holds_alternative<GameFound>(service.find_game_folder()); }, host.web_view.found, log);

    TrayAppConfig config;
    config.version = program_version;
    config.log = start.log;
    config.clock = start.clock;
    config.login = std::move(login);
    config.home_folder = std::move(start.home_folder);
    config.system = std::move(start.system);
    config.save_folder = std::move(start.save_folder);
    config.settings_host = host.host;
    config.web_view_found = host.web_view.found;
    config.settings_in_browser = host.in_browser;
    config.welcome = welcome;
    // The reason is set only for a development run; every other run passes none. The UI thread
    // handle is moved here, so start.ui is empty afterwards.
    config.update = UpdaterSetup{program_version,
                                 start.config,
                                 built_in_update_site(start.env, user_agent(FrontEnd::Tray)),
                                 read_trusted_keys(built_in_update_keys()),
                                 development_run ? std::optional<std::string>(development_run_reason) : std::nullopt,
                                 start.clock,
                                 std::move(start.ui),
                                 platform::process_id()};
    // This must stay after the welcome decision, whose lambdas read the service config through the
    // service reference.
    config.service = std::move(start.service);
    return config;
}

}  // namespace corvane
