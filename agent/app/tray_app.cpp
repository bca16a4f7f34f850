/*
 * Runs the tray. TrayApp drives the face (icon, menu, boxes and pickers) and owns the service
 * handle, the settings window and the optional updater. It also serves as the Mediator for the
 * window and the updater. Statuses from the service reach the UI thread through a UiHop. There
 * they are noted in the activity log and turned into a menu model, which recompute() compares with
 * the shown one so that only what changed is updated, and it schedules the next wake. Each menu
 * action that shows a dialog first takes the shared dialog_open_ flag, so a second dialog is
 * refused while one is up. Once ending_ is set, statuses, timer wakes and menu choices are
 * ignored.
 */
#include "agent/app/tray_app.h"

#include <fmt/format.h>

#include "agent/app/support_bundle.h"
#include "agent/app/support_zip.h"
#include "agent/base/text.h"
#include "agent/front_end/program_run.h"
#include "agent/game/addon_installer.h"
#include "agent/game/chosen_folder.h"
#include "agent/service/state_line.h"
#include "agent/window/explanations.h"
#include "agent/update/update_view.h"
#include "platform/named_thread.h"
#include "platform/start_program.h"
#include "platform/web_view.h"

namespace corvane {

namespace {

// Gives dialog_open back when the dialog has closed, however it closed.
class DialogTaken {
public:
    // exchange returns the old value, so only a caller that found the flag clear takes it. A
    // second caller sees true, gets taken() false, and leaves the flag alone when it is destroyed.
    explicit DialogTaken(std::atomic<bool>& flag) : flag_(flag), taken_(!flag.exchange(true)) {}
    ~DialogTaken() {
        if (taken_) flag_.store(false);
    }
    bool taken() const { return taken_; }

private:
    std::atomic<bool>& flag_;
    bool taken_;
};

// These are the menu actions that show a dialog. While one is up, menu_dropped reports them as
// dropped.
bool opens_dialog(MenuAction action) {
    return action == MenuAction::SaveLogs || action == MenuAction::ChangeFolder ||
           action == MenuAction::InstallAddon || action == MenuAction::ToggleArchive ||
           action == MenuAction::SignOut;
}

}  // namespace

TrayApp::TrayApp(TrayAppConfig config, TrayFace& face, std::shared_ptr<UiThread> ui)
    : config_(std::move(config)),
      face_(face),
      ui_(std::move(ui)),
      settings_(*this, config_.settings_host, config_.web_view_found, config_.version) {
    if (config_.update) {
        // The update config is moved into the Updater, and the optional is cleared so nothing else
        // uses the moved-from value.
        updater_ = std::make_unique<Updater>(std::move(*config_.update), static_cast<Updater::Mediator&>(*this));
        config_.update.reset();
    }
}

TrayApp::~TrayApp() = default;

bool TrayApp::menu_dropped(const std::string& id) const {
    const auto action = menu_action_from_id(id);
    return action && opens_dialog(*action) && dialog_open_.load();
}

TrayInputs TrayApp::inputs() const {
    // Built fresh on each call from the config, the updater, the activity and the settings window.
    // Both recompute and save_logs read it.
    TrayInputs inputs;
    inputs.version = config_.version;
    inputs.login = config_.login.view();
    if (updater_) inputs.update = update_view(*updater_, wait_facts());
    inputs.recent_activity = activity_.recent(config_.clock->now());
    inputs.settings = settings_.availability();
    inputs.settings_in_browser = config_.settings_in_browser;
    inputs.settings_open = settings_.is_open();
    return inputs;
}

void TrayApp::start() {
    // The last run's installation settled and the first check planned.
    if (updater_) updater_->at_start();
    const MenuModel starting = starting_model();
    // Without an icon the loop ends at once, and ending_ is set so that later events do nothing.
    if (auto shown = face_.show_icon(starting); !shown) {
        log(fmt::format("can't make the tray icon: {}", shown.error().text));
        ending_ = true;
        face_.end_loop();
        return;
    }
    shown_ = starting;
    // The icon may exist without a panel or tray showing it; icon_shown_ then stays false, and the
    // settings window is the way in.
    icon_shown_ = face_.icon_can_show();
    if (!icon_shown_) log(no_icon_line);
    if (config_.service) {
        // The config is kept in service_config_, so start_service can spawn another run later.
        service_config_ = std::move(config_.service);
        config_.service.reset();
        if (auto spawned = spawn_service(); !spawned) {
            log(service_not_started_line(spawned.error()));
            // A service that can't start shows the service-gone menu straight away, even before
            // any status.
            service_gone_ = true;
            recompute();
        }
    }
    switch (config_.welcome) {
        case WelcomeDecision::OpenWelcome:
            log("the first run: the welcome opens");
            settings_.open(true);
            break;
        case WelcomeDecision::MarkWelcomed:
            log("the first run, already signed in with a logs folder: no welcome");
            send(command::SetWelcomed{});
            break;
        case WelcomeDecision::Nothing: break;
    }
    // Nothing on screen says Corvane runs: its window does.
    if (!icon_shown_ && !settings_.is_open()) settings_.open();
}

AnotherStart TrayApp::another_start() {
    // While ending, the icon is reported as shown, so that nothing new opens.
    if (ending_) return AnotherStart::IconShown;
    // Asked again each time, because a panel may have appeared or gone since start.
    icon_shown_ = face_.icon_can_show();
    if (icon_shown_) {
        log("Corvane was started again: its icon is on screen");
        return AnotherStart::IconShown;
    }
    if (settings_.availability() != SettingsAvailability::CanOpen) {
        log("Corvane was started again, with no icon on screen and no settings window to open");
        return AnotherStart::NothingToOpen;
    }
    log("Corvane was started again, with no icon on screen: the settings open");
    settings_.open();
    return AnotherStart::SettingsOpened;
}

void TrayApp::quit_chosen() {
    log("Quit chosen");
    quit();
}

Status TrayApp::spawn_service() {
    // Each spawn gets a new run number. The hop holds only a weak pointer, so callbacks that
    // arrive after TrayApp is gone do nothing. An end callback from an earlier run is ignored,
    // because service_run_ has moved on.
    const int run = ++service_run_;
    std::weak_ptr<TrayApp> weak = weak_from_this();
    auto hop = UiHop::create(
        ui_,
        [weak](const ServiceStatus& status) {
            if (auto app = weak.lock()) app->apply_status(status);
        },
        [weak, run](bool faulted) {
            // The end of a service stopped on purpose (for an update) is no news.
            if (auto app = weak.lock(); app && app->service_run_ == run) app->service_ended(faulted);
        });
    ServiceConfig config = *service_config_;
    // Each run gets its own request stops rather than sharing those of the kept config.
    config.request_stops = std::make_shared<RequestStops>();
    auto handle = ServiceHandle::spawn(std::move(config), hop->status_callback(), hop->ended_callback());
    if (!handle) return fail(handle.error());
    handle_ = std::move(*handle);
    return {};
}

std::unique_ptr<ServiceHandle> TrayApp::take_service() {
    // The run number is bumped first, so the taken service's end callback no longer matches it. A
    // service stopped on purpose is therefore never reported as ended.
    ++service_run_;
    return std::move(handle_);
}

bool TrayApp::stop_service(Duration limit) {
    // A thread that doesn't end in time is left behind (the handle detaches it).
    const auto handle = take_service();
    // True when there was no service, or when it stopped within the limit.
    return !handle || handle->stop(limit);
}

Status TrayApp::start_service() {
    if (!service_config_) return fail_text("the service was never started");
    return spawn_service();
}

void TrayApp::apply_status(const ServiceStatus& status) {
    if (ending_) return;
    activity_.note(status, config_.clock->now());
    const std::string line = state_line(status);
    // Logged only when the state line differs from the previous status's, so a run of identical
    // statuses logs once.
    if (!status_ || state_line(*status_) != line) log(line);
    status_ = status;
    // Each status wakes the updater, which waits on facts drawn from the status.
    if (updater_) updater_->wake();
    recompute();
}

void TrayApp::service_ended(bool faulted) {
    if (ending_) return;
    log(faulted ? "the service panicked (above): Quit and reopen Corvane"
                : "the service stopped unexpectedly: Quit and reopen Corvane");
    service_gone_ = true;
    recompute();
}

void TrayApp::timer() {
    if (ending_) return;
    if (updater_) updater_->wake();
    settings_.list_older_logs_again();
    recompute();
}

void TrayApp::asked_to_end() {
    log(asked_to_end_line);
    quit();
}

void TrayApp::loop_destroyed() {
    if (ending_) return;
    log("the system is ending Corvane: quitting");
    quit();
}

void TrayApp::send(ServiceCommand command) {
    // The first failed send, while the service is still thought to be there, marks it gone and
    // logs once. Later failures are silent, and so is every failure while ending.
    if (handle_ && handle_->send(std::move(command))) return;
    if (service_gone_ || ending_) return;
    log("the service stopped unexpectedly: Quit and reopen Corvane");
    service_gone_ = true;
    recompute();
}

void TrayApp::recompute() {
    const TrayInputs now = inputs();
    MenuModel model;
    // Before the first status, with the service not gone, the function returns here: nothing is
    // refreshed or scheduled.
    if (service_gone_) {
        model = service_gone_model(now);
    } else if (status_) {
        model = build_menu_model(*status_, now);
    } else {
        return;
    }
    // The settings view and the next wake are refreshed even when the menu model is unchanged.
    settings_.refresh();
    schedule_wake();
    if (!shown_ || model == *shown_) return;
    // Entries of the same shape are updated in place; a change of shape replaces the whole menu.
    if (same_shape(model.entries, shown_->entries)) {
        face_.update_menu(model.entries);
    } else {
        face_.replace_menu(model.entries);
    }
    if (model.icon != shown_->icon) {
        if (auto set = face_.set_picture(model.icon); !set) {
            log(fmt::format("can't change the tray icon: {}", set.error().text));
            // A picture that can't be set leaves the old one in the model. The next recompute then
            // sees a difference and tries again.
            model.icon = shown_->icon;
        }
    }
    if (model.tooltip != shown_->tooltip) face_.set_tooltip(model.tooltip);
    shown_ = std::move(model);
}

void TrayApp::reapply_shown() {
    // Puts the shown entries back on the menu after a toggle. A checkable entry then shows the
    // last status's state until a new status changes it.
    if (shown_) face_.update_menu(shown_->entries);
}

void TrayApp::schedule_wake() {
    // The wake is the earliest of three times: the end of recent activity, the updater's next
    // check, and 30 seconds from now while the settings window is open. For example, activity that
    // ends in 50 seconds with the window open gives now plus 30 seconds. None of the three means
    // no timed wake.
    std::optional<Instant> when = activity_.ends_at(config_.clock->now());
    if (updater_) {
        if (auto check = updater_->next_check(); check && (!when || *check < *when)) when = check;
    }
    if (settings_.is_open()) {
        const Instant soon = config_.clock->now() + std::chrono::seconds(30);
        if (!when || soon < *when) when = soon;
    }
    face_.wake_at(when);
}

void TrayApp::quit() {
    if (ending_) return;
    ending_ = true;
    // The window closes first. The service is taken before it is stopped, so its end isn't
    // reported. Then the icon goes and the loop ends.
    settings_.close();
    if (handle_) quit_service(take_service(), [this](const std::string& line) { log(line); });
    face_.remove_icon();
    face_.end_loop();
}

void TrayApp::menu_chosen(const std::string& id) {
    if (ending_) return;
    const auto action = menu_action_from_id(id);
    if (!action) return;
    // With no status yet, upload counts as off, so the toggle asks to turn it on.
    const bool uploading_off =
        !status_ || std::holds_alternative<live_upload_status::Off>(status_->live_upload);
    switch (*action) {
        case MenuAction::SignIn: send(command::SignIn{}); break;
        case MenuAction::OpenApproval: send(command::OpenApproval{}); break;
        case MenuAction::CancelSignIn: send(command::CancelSignIn{}); break;
        case MenuAction::ToggleUpload:
            send(command::SetUploading{uploading_off});
            reapply_shown();
            break;
        case MenuAction::OpenLiveSession:
            if (status_ && status_->dashboard_url) {
                if (auto opened = face_.open(*status_->dashboard_url); !opened) {
                    log(fmt::format("couldn't open the live session page: {}", opened.error().text));
                }
            }
            break;
        case MenuAction::ChangeFolder: change_folder(); break;
        case MenuAction::FindAutomatically: send(command::FindAutomatically{}); break;
        case MenuAction::LookAgain: send(command::LookAgain{}); break;
        case MenuAction::InstallAddon: install_addon(); break;
        case MenuAction::ToggleArchive: toggle_archive(); break;
        case MenuAction::ToggleSetupCheck:
            send(command::SetSetupCheck{!status_ || !status_->setup_check_on});
            reapply_shown();
            break;
        case MenuAction::StartAtLogin:
            // Start at login that isn't offered counts as off, so choosing it turns it on.
            set_start_at_login(!config_.login.offered || !config_.login.on);
            reapply_shown();
            recompute();
            break;
        case MenuAction::ShowLogFile:
            if (auto path = config_.log->path()) {
                // The log's folder is opened; a path with no parent is opened as it is.
                const auto folder = path->has_parent_path() ? path->parent_path() : *path;
                if (auto opened = face_.open(path_text(folder)); !opened) {
                    log(fmt::format("couldn't show the log file: {}", opened.error().text));
                }
            }
            break;
        case MenuAction::SaveLogs: save_logs(); break;
        case MenuAction::SignOut: sign_out(); break;
        case MenuAction::Settings: settings_.open(); break;
        case MenuAction::UploadLogs: settings_.open_at_upload(); break;
        case MenuAction::GetWebView2:
            if (auto opened = face_.open(platform::web_view_words().download_page); !opened) {
                log(fmt::format("couldn't open {}'s download page: {}", platform::web_view_words().short_name,
                                opened.error().text));
            }
            break;
        case MenuAction::InstallUpdate: install_update(asked_in_menu); break;
        case MenuAction::ToggleAutoUpdate:
            if (updater_) set_auto_update(!updater_->prefs().automatic);
            break;
        case MenuAction::CheckForUpdates: check_for_updates(); break;
        case MenuAction::Quit: quit_chosen(); break;
    }
}

bool TrayApp::show_box(const std::string& title, const BoxText& text, const std::optional<TrayFace::Buttons>& buttons) {
    auto answer = face_.message_box(title, text, buttons);
    // A box that can't be shown returns false, as a cancel would, so the action it asked about
    // does not happen.
    if (!answer) {
        log(fmt::format("couldn't show the box \"{}\": {}", title, answer.error().text));
        return false;
    }
    return *answer;
}

std::optional<std::filesystem::path> TrayApp::chooser_pick(Result<std::optional<std::filesystem::path>> chosen) {
    if (!chosen) {
        log(fmt::format("couldn't show the chooser: {}", chosen.error().text));
        return std::nullopt;
    }
    return std::move(*chosen);
}

std::optional<ChosenFolder> TrayApp::choose_logs_folder() {
    // Used by the settings window. It gives none while another dialog holds the flag.
    DialogTaken dialog(dialog_open_);
    if (!dialog.taken()) return std::nullopt;
    return pick_logs_folder();
}

// Takes no flag itself; both callers take dialog_open_ first.
std::optional<ChosenFolder> TrayApp::pick_logs_folder() {
    std::optional<std::filesystem::path> start;
    if (status_ && status_->logs_folder.path) start = status_->logs_folder.path;
    const auto picked =
        chooser_pick(face_.pick_folder("Choose the World of Warcraft folder (or its _retail_ or Logs folder)", start));
    if (!picked) return std::nullopt;
    ChosenFolder chosen = check_chosen_folder(*picked);
    // When the choice needs confirming, declining keeps the folder in use and returns none.
    if (const auto question = chosen_folder_question(chosen, start)) {
        if (!show_box(question->title, question->text, TrayFace::Buttons{question->agree, question->cancel})) {
            log(fmt::format("folder not used: {} holds no game and no combat log, and the player kept {}",
                            path_text(std::get<chosen_folder::Usable>(chosen).logs_folder), path_text(*start)));
            return std::nullopt;
        }
    }
    // An unusable choice is only logged; a usable one is sent to the service.
    if (auto refusal = unusable_text(chosen)) {
        log(fmt::format("folder not used: {}", *refusal));
    } else {
        send(command::SetLogsFolder{std::get<chosen_folder::Usable>(chosen).logs_folder});
    }
    // The choice is returned even when refused, so change_folder can show the box that says why.
    return chosen;
}

void TrayApp::change_folder() {
    // The box that tells how the choice went is part of the same dialog: a
    // second pick meanwhile waits for both.
    DialogTaken dialog(dialog_open_);
    if (!dialog.taken()) return;
    std::optional<std::filesystem::path> in_use;
    if (status_) in_use = status_->logs_folder.path;
    const auto chosen = pick_logs_folder();
    if (!chosen) return;
    // Once asked and answered, a box that says it again is one too many.
    if (chosen_folder_question(*chosen, in_use)) return;
    if (auto box = chosen_folder_box(*chosen)) show_box("Corvane", *box, std::nullopt);
}

// A busy dialog flag, a cancel and a picker that fails all give an empty list.
std::vector<std::filesystem::path> TrayApp::choose_older_logs() {
    DialogTaken dialog(dialog_open_);
    if (!dialog.taken()) return {};
    std::optional<std::filesystem::path> start;
    if (status_ && status_->logs_folder.path) start = status_->logs_folder.path;
    auto files = face_.pick_files("Choose combat logs to upload", "Combat logs", {"txt", "gz"}, start);
    if (!files) {
        log(fmt::format("couldn't show the chooser: {}", files.error().text));
        return {};
    }
    return std::move(*files);
}

void TrayApp::set_start_at_login(bool on) {
    // The line writer logs through this object, and the menu is recomputed afterwards.
    switch_login_entry(config_.login, on, [this](const std::string& line) { log(line); });
    recompute();
}

std::optional<UpdateFacts> TrayApp::update_facts() const {
    if (!updater_) return std::nullopt;
    return update_facts_of(*updater_, wait_facts());
}

void TrayApp::set_auto_update(bool on) {
    if (!updater_) return;
    updater_->set_automatic(on, wait_facts());
    reapply_shown();
    recompute();
}

void TrayApp::check_for_updates() {
    if (!updater_) return;
    updater_->check_now();
    recompute();
}

void TrayApp::install_update(const std::string& reason) {
    if (updater_) updater_->install(reason);
}

// Wait facts come from the current status and from whether the settings window is open.
WaitFacts TrayApp::wait_facts() const { return wait_facts_of(status(), settings_.is_open()); }

Status TrayApp::start_worker(std::function<void()> work) {
    // Starts the work on a detached thread named corvane-update. Only the start itself can fail
    // here.
    auto started = platform::start_named_thread("corvane-update", std::move(work));
    if (!started) return fail(std::move(started.error()));
    started->detach();
    return {};
}

Status TrayApp::start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& working_folder) {
    return platform::start_detached_program(program, arguments, working_folder);
}

Result<std::filesystem::path> TrayApp::temporary_folder() { return platform::temporary_folder(); }

void TrayApp::install_addon() {
    DialogTaken dialog(dialog_open_);
    if (!dialog.taken()) return;
    // Returns quietly when there is no status, no logs folder, no addon state, no addons folder,
    // or no question for the addon's state.
    if (!status_ || !status_->logs_folder.path || !status_->addon) return;
    auto addons = addons_folder_of(*status_->logs_folder.path);
    if (!addons) return;
    const auto question = addon_question(status_->addon->state.kind);
    if (!question) return;
    const auto& data = status_->character_data;
    // sharing_off holds only when sharing is known and set to off; an unknown setting counts as
    // not off.
    const bool sharing_off = data && data->sharing && !*data->sharing;
    const BoxText text{BoxText::Level::Information,
                       paragraphs_text(addon_explanation(corvane_folder_of(*addons), question->agree, sharing_off,
                                                         sharing_switch_in_settings))};
    if (show_box(question->title, text, TrayFace::Buttons{question->agree, "Cancel"})) {
        log(fmt::format("{} the logging addon: agreed", question->agree));
        send(command::InstallAddon{});
    } else {
        log(fmt::format("{} the logging addon: declined", question->agree));
    }
}

void TrayApp::toggle_archive() {
    // Turning off needs no box. Turning on asks first, and does nothing while another dialog is up
    // or when there is no logs folder.
    if (status_ && status_->archiving_on) {
        send(command::SetArchiving{false});
    } else {
        DialogTaken dialog(dialog_open_);
        if (dialog.taken() && status_ && status_->logs_folder.path) {
            const BoxText text{BoxText::Level::Information,
                               paragraphs_text(archive_explanation(*status_->logs_folder.path))};
            if (show_box("Tidy up old combat logs?", text, TrayFace::Buttons{"Turn on", "Cancel"})) {
                log("tidy up old combat logs: agreed");
                send(command::SetArchiving{true});
            } else {
                log("tidy up old combat logs: declined");
            }
        }
    }
    // Runs after every path, including a declined box, so the menu keeps showing the last known
    // state.
    reapply_shown();
}

void TrayApp::sign_out() {
    DialogTaken dialog(dialog_open_);
    if (!dialog.taken()) return;
    // Whether the player is in a key changes the warning text.
    const bool in_key = status_ && status_->activity && status_->activity->in_key;
    const BoxText text{BoxText::Level::Warning, paragraphs_text(sign_out_question(in_key))};
    if (show_box("Sign out of Corvane?", text, TrayFace::Buttons{"Sign out", "Cancel"})) {
        log("sign out: agreed");
        send(command::SignOut{});
    } else {
        log("sign out: declined");
    }
}

void TrayApp::save_logs() {
    DialogTaken dialog(dialog_open_);
    if (!dialog.taken()) return;
    // One moment serves three uses: the proposed file name, about.txt's Saved line and the zip
    // entries' time stamps.
    const WallTime moment = config_.clock->wall();
    AboutFacts facts;
    facts.inputs = inputs();
    // Points into status_. The save runs to its end within this call on the UI thread.
    facts.status = status_ ? &*status_ : nullptr;
    facts.saved = moment;
    facts.system = config_.system;
    auto chosen = chooser_pick(face_.pick_save_file("Save Corvane's log file for support",
                                              support_zip_name(config_.version, moment), "Zip archive", "zip",
                                              config_.save_folder));
    if (!chosen) return;
    // The extension is compared without case. "Logs.ZIP" is kept, while "Logs" and "Logs.txt" gain
    // ".zip".
    if (to_lower_ascii(path_text(chosen->extension())) != ".zip") *chosen += ".zip";
    log("saving the log file for support (a zip)");
    auto saved = save_support_zip(*chosen, facts, config_.log->files(), config_.home_folder);
    if (!saved) {
        // The error may hold the chosen path, so it is redacted before being logged or shown.
        const std::string error = redact(saved.error().text, config_.home_folder);
        log(fmt::format("couldn't save the log file for support: {}", error));
        show_box("Corvane", {BoxText::Level::Error, fmt::format("Corvane couldn't save the zip: {}", error)}, std::nullopt);
        return;
    }
    log("the log file for support was saved");
    if (auto shown = face_.show_in_folder(*chosen); !shown) {
        log(fmt::format("couldn't show the zip: {}", shown.error().text));
    }
}

}  // namespace corvane
