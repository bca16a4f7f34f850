// corvane-tray.exe: the program Windows players run, a GUI program with no
// console of its own. The start-up sequence on the main thread, then the
// hidden window's message loop for the rest of the process; the agent
// service runs on its own thread and reaches the loop only through tasks
// posted to that window.
#include <windows.h>
// The shell's headers after the one they need.
#include <fmt/format.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "agent/app/dialog_texts.h"
#include "agent/app/menu_pick.h"
#include "agent/app/save_folder.h"
#include "agent/app/tray_app.h"
#include "agent/app/tray_pictures.h"
#include "agent/app/tray_start.h"
#include "agent/autostart/autostart_registry.h"
#include "agent/config/config_folders.h"
#include "agent/front_end/program_run.h"
#include "agent/process/program_log.h"
#include "agent/window/web_view_check.h"
#include "platform/console_control.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/web_view.h"
#include "tray/windows/system_dialogs.h"
#include "tray/windows/win_face.h"

namespace corvane {
namespace {

[[noreturn]] void fatal(ProgramLog& log, const std::string& text) {
    log.write(text);
    std::cerr << fmt::format("corvane-tray: {}\n", text) << std::flush;
    start_box(cant_start_box(text));
    std::exit(1);
}

// Started from a console (cmd, PowerShell), the program takes its Ctrl-C and
// its closing, and writes its few start-up errors there too.
bool attach_to_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) {
        _wfreopen(L"CONOUT$", L"w", stderr);
    }
    return true;
}

std::optional<std::filesystem::path> known_folder_path(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::optional<std::filesystem::path> found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) found = std::filesystem::path(path);
    CoTaskMemFree(path);
    return found;
}

std::optional<std::filesystem::path> save_folder() {
    std::vector<std::filesystem::path> preferred;
    for (const auto* id : {&FOLDERID_Downloads, &FOLDERID_Desktop}) {
        if (auto folder = known_folder_path(*id)) preferred.push_back(std::move(*folder));
    }
    return support_save_folder(preferred, known_folder_path(FOLDERID_Profile));
}

int run() {
    // The shell's file dialogs and opener want a single-threaded apartment on the UI thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool from_console = attach_to_console();
    const auto& env = platform::real_environment();
    const ConfigFolder config = resolve_config_folder(env);
    auto log = open_program_log(config, std::cerr, system_clock());
    log_faults_to(log);
    const auto log_line = [log](const std::string& line) { log->write(line); };
    auto started = start_program(FrontEnd::Tray, config, env, log_line);
    if (!started) fatal(*log, started.error().text);
    if (std::holds_alternative<program_start::AlreadyRunning>(*started)) {
        start_box(already_running_box());
        return 0;
    }
    auto& ready = std::get<program_start::Ready>(*started);  // its lock is held until the end

    auto pictures = decode_tray_pictures();
    if (!pictures) fatal(*log, pictures.error().text);

    std::shared_ptr<TrayApp> app;
    std::weak_ptr<TrayApp> weak;
    std::shared_ptr<UiThread> ui;
    WinFaceSetup face_setup;
    face_setup.pictures = &*pictures;
    face_setup.on_pick = [&ui, &weak](const std::string& id) { pick_menu_entry(weak, *ui, id); };
    face_setup.on_timer = [&weak] {
        if (auto app = weak.lock()) app->timer();
    };
    face_setup.on_session_end = [&weak] {
        if (auto app = weak.lock()) app->loop_destroyed();
    };
    face_setup.on_close = [&weak] {
        if (auto app = weak.lock()) app->asked_to_end();
    };
    face_setup.log = log_line;
    auto face = WinFace::create(std::move(face_setup));
    if (!face) {
        log->write(fmt::format("can't make the tray icon: {}", face.error().text));
        return 0;
    }
    ui = (*face)->tasks();

    const auto own_path = platform::executable_path();
    TrayStart start{.env = env,
                    .config = config,
                    .log = log,
                    .clock = system_clock(),
                    .service = std::move(ready.service),
                    .server = ready.server,
                    .program = own_path,
                    .login_store = [](const std::filesystem::path& program) { return autostart_registry(program); },
                    .web_view = check_web_view(platform::installed_web_view_version(own_path ? own_path->parent_path()
                                                                                             : std::filesystem::path()),
                                               platform::web_view_words()),
                    // No settings window in this program yet: the menu keeps the settings.
                    .settings_host = nullptr,
                    .ui = ui,
                    .home_folder = env("USERPROFILE").value_or(""),
                    .system = fmt::format("{} x86_64", platform::platform_word()),
                    .save_folder = save_folder()};
    app = std::make_shared<TrayApp>(tray_app_config(std::move(start)), **face, ui);
    weak = app;

    if (from_console) {
        auto listened = platform::listen_for_end_requests([ui, weak, log](int count) {
            if (count > 1) {
                log->write(asked_again_line);
                std::_Exit(0);
            }
            ui->post([weak] {
                if (auto app = weak.lock()) app->asked_to_end();
            });
        });
        if (!listened) log->write(fmt::format("can't listen for being asked to end: {}", listened.error().text));
    }
    ui->post([app] { app->start(); });
    if (!app->ending()) (*face)->run_loop();
    app->loop_destroyed();
    return 0;
}

}  // namespace
}  // namespace corvane

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return corvane::run(); }
