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
#include "agent/app/browser_settings_host.h"
#include "agent/app/dialog_texts.h"
#include "agent/app/menu_pick.h"
#include "agent/app/save_folder.h"
#include "agent/app/tray_app.h"
#include "agent/app/tray_pictures.h"
#include "agent/app/tray_start.h"
#include "agent/autostart/autostart_files.h"
#include "agent/base/text.h"
#include "agent/config/config_folders.h"
#include "agent/front_end/program_run.h"
#include "agent/process/program_log.h"
#include "agent/window/web_view_check.h"
#include "platform/environment.h"
#include "platform/open_address.h"
#include "platform/process.h"
#include "platform/run_program.h"
#include "platform/safe_write.h"
#include "platform/web_view.h"
#include "tray/face_kit.h"
#include "tray/glib/another_start_door.h"
#include "tray/glib/glib_ui_thread.h"
#include "tray/glib/process_settings_host.h"

namespace corvane {
namespace {

// Writes the reason to the program log and standard error, then shows it in a box if a display can
// be opened (start_box opens it itself and returns false otherwise, which is ignored), and ends
// the process with status 1.
[[noreturn]] void fatal(ProgramLog& log, const std::string& text) {
    log.write(text);
    std::cerr << fmt::format("corvane-tray: {}\n", text);
    face_kit::start_box(cant_start_box(text));
    std::exit(1);
}

// The pictures where the indicator can load them by name: beside the other
// per-user files, written only when they differ from the built-in ones.
Result<std::filesystem::path> place_pictures(const std::filesystem::path& config, const std::vector<TrayPicture>& pictures) {
    const auto folder = config / "icons";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail_text(fmt::format("can't make {}: {}", path_text(folder), error.message()));
    // Only a readable file whose bytes equal the built-in PNG is left alone; any other outcome of
    // the read leads to a rewrite, so a changed picture is restored on every start.
    for (const auto& picture : pictures) {
        const auto path = folder / (std::string(tray_picture_name(picture.kind)) + ".png");
        auto kept = platform::read_whole_file(path);
        if (kept && *kept && **kept == picture.png) continue;
        // The first failed write ends the loop with its error; pictures written before it stay on
        // disk.
        if (auto written = platform::safe_write(path, picture.png); !written) return fail(written.error());
    }
    return folder;
}

// No HOME, or an empty one, gives no save folder. With HOME=/home/u the candidates are
// /home/u/Downloads, then /home/u/Desktop.
std::optional<std::filesystem::path> save_folder(const platform::EnvLookup& env) {
    auto home = env("HOME");
    if (!home || home->empty()) return std::nullopt;
    const auto home_folder = utf8_path(*home);
    return support_save_folder({home_folder / "Downloads", home_folder / "Desktop"}, home_folder);
}

// One instance is shared by all three signal handlers, so count adds up requests across SIGINT,
// SIGTERM and SIGHUP.
struct Signals {
    std::shared_ptr<TrayApp> app;
    std::shared_ptr<ProgramLog> log;
    int count = 0;
};

// The first request asks the app to end in order; the source stays installed so that a second
// request of any of the three signals reaches here and leaves at once through _exit, skipping
// destructors and atexit handlers.
gboolean end_requested(gpointer data) {
    auto* signals = static_cast<Signals*>(data);
    if (++signals->count > 1) {
        signals->log->write(asked_again_line);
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
    log_faults_to(log);
    const auto log_line = [log](const std::string& line) { log->write(line); };
    auto started = start_program(FrontEnd::Tray, config, env, log_line);
    // Logged before the start result is checked, so the note is kept even when the start fails.
    if (kit.note) log->write(*kit.note);
    if (!started) fatal(*log, started.error().text);
    // Another instance holds the lock: it is knocked on, a box is shown only if one comes back,
    // and this process ends with 0 without opening the face.
    if (std::holds_alternative<program_start::AlreadyRunning>(*started)) {
        if (auto box = another_start_box(knock_on_running_tray(*config.location))) face_kit::start_box(*box);
        return 0;
    }
    auto& ready = std::get<program_start::Ready>(*started);  // its lock is held until the end

    // The settings window's program lies beside this one; asked for its web
    // view's version, it also shows that it and its libraries are there.
    const auto own_path = platform::executable_path();
    // When the executable's path can't be found, the bare name is used.
    const std::filesystem::path window_program =
        own_path ? own_path->parent_path() / "corvane-settings-window" : std::filesystem::path("corvane-settings-window");
    ProcessSettingsHost settings_host(window_program);
    auto ui = std::make_shared<GlibUiThread>();
    // Where WebKitGTK is missing the settings open in the player's browser.
    BrowserSettingsHost browser_host(ui, platform::open_address, system_clock());
    TrayStart start{.env = env,
                    .config = config,
                    .log = log,
                    .clock = system_clock(),
                    .service = std::move(ready.service),
                    .server = ready.server,
                    .program = kit.program ? Result<std::filesystem::path>(*kit.program) : platform::executable_path(),
                    .login_store = [&env](const std::filesystem::path& program) { return autostart_files(env, program); },
                    .web_view = check_web_view(platform::installed_web_view_version(window_program.parent_path()),
                                               platform::web_view_words()),
                    .settings_host = &settings_host,
                    .browser_host = &browser_host,
                    .ui = ui,
                    .home_folder = env("HOME").value_or(""),
                    .system = fmt::format("{} x86_64", platform::platform_word()),
                    .save_folder = save_folder(env)};
    TrayAppConfig app_config = tray_app_config(std::move(start));

    // Pictures are decoded and placed before the display is opened; a failure here still reaches
    // the player through fatal's own box.
    auto pictures = decode_tray_pictures();
    if (!pictures) fatal(*log, pictures.error().text);
    auto icon_folder = place_pictures(*config.location, *pictures);
    if (!icon_folder) fatal(*log, fmt::format("the tray's icon can't be put in place: {}", icon_folder.error().text));

    if (!face_kit::open_display()) fatal(*log, "there is no display to show the tray icon on");

    std::shared_ptr<TrayApp> app;
    // The face's callbacks are made before the app exists, so they capture weak by reference and
    // lock it on each use; run's locals outlive the loop, which keeps those references valid.
    std::weak_ptr<TrayApp> weak;
    FaceSetup face_setup;
    face_setup.icon_folder = *icon_folder;
    face_setup.pictures = &*pictures;
    face_setup.on_pick = [ui, &weak](const std::string& id) { pick_menu_entry(weak, *ui, id); };
    face_setup.on_timer = [&weak] {
        if (auto app = weak.lock()) app->timer();
    };
    face_setup.log = log_line;
    auto face = face_kit::make_face(std::move(face_setup));
    app = std::make_shared<TrayApp>(std::move(app_config), *face, ui);
    weak = app;
    AnotherStartDoor door(*config.location, [&app] { return app->another_start(); }, log_line);

    // Lives on run's stack and is handed to GLib by address; the handlers run only inside
    // run_loop, before run returns.
    Signals signals{app, log};
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A zero source id means that signal isn't watched; start goes on with a log line.
        if (g_unix_signal_add(signal, end_requested, &signals) == 0) {
            log->write(fmt::format("can't listen for being asked to end: signal {}", signal));
        }
    }
    // Posted rather than called, so start runs inside the main loop once run_loop begins.
    ui->post([app] { app->start(); });
    // The loop is skipped if the app is already ending; loop_destroyed follows either way.
    if (!app->ending()) face->run_loop();
    app->loop_destroyed();
    return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
