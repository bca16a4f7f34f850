// corvane-tray: the program players run. The start-up sequence on the main
// thread, then the face's GLib main loop for the rest of the process; the
// agent service runs on its own thread and reaches the loop only through
// posted tasks.
#include <fmt/format.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "agent/api/user_agent.h"
#include "agent/base/build_settings.h"
#include "agent/base/text.h"
#include "agent/config/config_folders.h"
#include "agent/process/instance_lock.h"
#include "agent/process/program_log.h"
#include "agent/process/start_environment.h"
#include "agent/service/service_config.h"
#include "agent/config/credentials.h"
#include "agent/config/settings.h"
#include "agent/tray/autostart_files.h"
#include "agent/tray/welcome_decision.h"
#include "agent/window/web_view_check.h"
#include "agent/update/update_build_settings.h"
#include "agent/update/update_check.h"
#include "platform/start_program.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/run_program.h"
#include "platform/safe_write.h"
#include "platform/web_view.h"
#include "tray/app/tray_app.h"
#include "tray/app/tray_pictures.h"
#include "tray/app/tray_update.h"
#include "tray/app/web_view_version.h"
#include "tray/face_kit.h"
#include "tray/glib/glib_ui_thread.h"
#include "tray/glib/process_settings_host.h"

namespace corvane {
namespace {

[[noreturn]] void fatal(ProgramLog& log, const std::string& text) {
    log.write(text);
    std::cerr << fmt::format("corvane-tray: {}\n", text);
    face_kit::start_box(fmt::format("Corvane can't start: {}", text), true);
    std::exit(1);
}

// The pictures where the indicator can load them by name: beside the other
// per-user files, written only when they differ from the built-in ones.
Result<std::filesystem::path> place_pictures(const std::filesystem::path& config, const std::vector<TrayPicture>& pictures) {
    const auto folder = config / "icons";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail_text(fmt::format("can't make {}: {}", path_text(folder), error.message()));
    for (const auto& picture : pictures) {
        const auto path = folder / (std::string(tray_picture_name(picture.kind)) + ".png");
        auto kept = platform::read_whole_file(path);
        if (kept && *kept && **kept == picture.png) continue;
        if (auto written = platform::safe_write(path, picture.png); !written) return fail(written.error());
    }
    return folder;
}

std::optional<std::filesystem::path> save_folder(const platform::EnvLookup& env) {
    auto home = env("HOME");
    if (!home || home->empty()) return std::nullopt;
    for (const char* name : {"Downloads", "Desktop"}) {
        std::error_code error;
        if (std::filesystem::is_directory(utf8_path(*home) / name, error)) return utf8_path(*home) / name;
    }
    return utf8_path(*home);
}

struct Signals {
    std::shared_ptr<TrayApp> app;
    std::shared_ptr<ProgramLog> log;
    int count = 0;
};

gboolean end_requested(gpointer data) {
    auto* signals = static_cast<Signals*>(data);
    if (++signals->count > 1) {
        signals->log->write("asked to end again: ending now");
        _exit(0);
    }
    signals->app->asked_to_end();
    return G_SOURCE_CONTINUE;
}

int run(int argc, char** argv) {
    // A settings window that has ended must not end the tray when a view is written to it.
    std::signal(SIGPIPE, SIG_IGN);
    const KitStart kit = face_kit::begin(argc, argv);
    const auto& env = platform::real_environment();
    const ConfigFolder config = resolve_config_folder(env);
    auto log = open_program_log(config, std::cerr, system_clock());
    log->write(fmt::format("Corvane {} starting (process {})", program_version, platform::process_id()));
    log_faults_to(log);
    if (kit.note) log->write(*kit.note);
    if (!config.location) fatal(*log, fmt::format("no settings folder: {}", no_config_folder_text()));

    auto lock = take_instance_lock(config);
    if (std::holds_alternative<instance_lock::AlreadyRunning>(lock)) {
        log->write("already running: this one exits");
        face_kit::start_box("Corvane is already running: look for its icon in the notification area, by the clock.", false);
        return 0;
    }
    if (const auto* failed = std::get_if<instance_lock::Failed>(&lock)) {
        log->write(fmt::format("couldn't take the single-instance lock ({}): carrying on", failed->text));
    }

    auto server = server_address(env);
    if (!server) fatal(*log, fmt::format("can't set up: {}", server.error().text));
    auto service = build_service_config(*server, env, FrontEnd::Tray);
    if (!service) fatal(*log, fmt::format("can't set up: {}", service.error().text));
    service->note_sink = [log](const std::string& note) { log->write(note); };
    log->write(fmt::format("{}; server {}; settings in {}", user_agent(FrontEnd::Tray), *server,
                           path_text(*config.location)));

    LoginEntry login;
    const auto log_line = [log](const std::string& line) { log->write(line); };
    bool development_run = false;
    auto executable = kit.program ? Result<std::filesystem::path>(*kit.program) : platform::executable_path();
    if (!executable) {
        log->write(fmt::format("can't tell where Corvane is ({}): not starting at login", executable.error().text));
    } else if (is_development_run(env, *executable)) {
        development_run = true;
        log->write("a development run: starting at login is left alone");
    } else {
        login = start_login_entry(autostart_files(env, *executable), config, *executable, log_line);
    }

    // The settings window's program lies beside this one; asked for its web
    // view's version, it also shows that it and its libraries are there.
    const auto own_path = platform::executable_path();
    const std::filesystem::path window_program =
        own_path ? own_path->parent_path() / "corvane-settings-window" : std::filesystem::path("corvane-settings-window");
    const WebViewCheck web_view = check_web_view(
        web_view_version_of(platform::run_program(window_program.string(), {"--version"}, std::chrono::seconds(20))),
        platform::web_view_words());
    log->write(web_view.log_line);
    const WelcomeDecision welcome = decide_welcome(
        read_settings(config),
        [&] {
            auto kept = load_credentials(service->credentials_folder, *server);
            return kept && kept->has_value();
        },
        [&] { return std::holds_alternative<GameFound>(service->find_game_folder()); }, web_view.found, log_line);

    auto pictures = decode_tray_pictures();
    if (!pictures) fatal(*log, pictures.error().text);
    auto icon_folder = place_pictures(*config.location, *pictures);
    if (!icon_folder) fatal(*log, fmt::format("the tray's icon can't be put in place: {}", icon_folder.error().text));

    if (!face_kit::open_display()) fatal(*log, "there is no display to show the tray icon on");

    auto ui = std::make_shared<GlibUiThread>();
    UpdaterSeams update_seams;
    update_seams.clock = system_clock();
    update_seams.log = log_line;
    update_seams.start_worker = start_update_worker;
    update_seams.start_program = platform::start_detached_program;
    update_seams.temporary_folder = platform::temporary_folder;
    update_seams.process_id = platform::process_id();
    auto update = TrayUpdate::create(
        UpdaterSetup{program_version, config, built_in_update_site(env, user_agent(FrontEnd::Tray)),
                     read_trusted_keys(built_in_update_keys()),
                     development_run ? std::optional<std::string>(development_run_reason) : std::nullopt},
        std::move(update_seams), ui);
    std::shared_ptr<TrayApp> app;
    std::weak_ptr<TrayApp> weak;
    FaceSetup face_setup;
    face_setup.icon_folder = *icon_folder;
    face_setup.pictures = &*pictures;
    face_setup.on_pick = [ui, &weak](const std::string& id) {
        auto app = weak.lock();
        if (!app || app->menu_dropped(id)) return;
        ui->post([weak, id] {
            if (auto app = weak.lock()) app->menu_chosen(id);
        });
    };
    face_setup.on_timer = [&weak] {
        if (auto app = weak.lock()) app->timer();
    };
    face_setup.log = log_line;
    auto face = face_kit::make_face(std::move(face_setup));

    TrayAppConfig app_config;
    app_config.version = program_version;
    app_config.log = log;
    app_config.clock = system_clock();
    app_config.service = std::move(*service);
    app_config.login = std::move(login);
    app_config.home_folder = env("HOME").value_or("");
    app_config.system = fmt::format("{} x86_64", platform::platform_word());
    app_config.save_folder = save_folder(env);
    app_config.update = update.get();
    ProcessSettingsHost settings_host(window_program);
    app_config.settings_host = &settings_host;
    app_config.web_view_found = web_view.found;
    app_config.welcome = welcome;
    app = std::make_shared<TrayApp>(std::move(app_config), *face, ui);
    weak = app;
    update->attach(TrayUpdate::Controls{
        .refresh = [app] { app->refresh(); },
        .close_settings = [app] { app->close_settings(); },
        .stop_service = [app](Duration limit) { return app->stop_service(limit); },
        .start_service = [app] { return app->start_service_again(); },
        .end_program = [app] { app->end_for_update(); },
        .status = [app] { return app->status(); },
        .settings_open = [app] { return app->settings_open(); },
        .dialog_open = [app] { return app->dialog_open(); },
        .ending = [app] { return app->ending(); },
    });

    Signals signals{app, log};
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (g_unix_signal_add(signal, end_requested, &signals) == 0) {
            log->write(fmt::format("can't listen for being asked to end: signal {}", signal));
        }
    }
    ui->post([app] { app->start(); });
    if (!app->ending()) face->run_loop();
    app->loop_destroyed();
    return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
