// The service's state and the operations its step and commands are made of.
// Private to the service's own source files.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/api/api_client.h"
#include "agent/character/character_data_upload.h"
#include "agent/config/settings.h"
#include "agent/game/addon_state.h"
#include "agent/game/game_search.h"
#include "agent/game/setup_check.h"
#include "agent/login/sign_in_state.h"
#include "agent/logs/activity.h"
#include "agent/logs/archive_worker.h"
#include "agent/logs/log_follower.h"
#include "agent/service/older_logs_part.h"
#include "agent/service/service.h"
#include "agent/upload/live_upload.h"
#include "platform/file_watch.h"

namespace corvane {

struct Service::Impl {
    explicit Impl(ServiceConfig config);

    ServiceConfig config;
    const Clock& clock;
    // For the API clients: a command that cuts a request short is on its way.
    std::function<bool()> request_stop_check() const {
        return [stops = config.request_stops] { return stops && stops->stop_asked(); };
    }

    Settings settings;

    SignInState sign_in = sign_in::SignedOut{};
    std::optional<Instant> next_poll;
    std::optional<Instant> next_check;
    Duration check_backoff = std::chrono::seconds(1);
    bool signed_in_noted = false;

    // The API server (service_sign_in*.cpp). The first client serves the
    // sign-in, the account check and character data; the second, with its
    // longer limit, is handed to the upload workers. Each keeps its own
    // connections.
    // Both stop a request in flight when a command that cuts it short is sent.
    ApiClient api{config.server, config.request_time_limit, config.front_end, {}, request_stop_check()};
    ApiClient upload_api{config.server, std::chrono::seconds(30), config.front_end, {}, request_stop_check()};

    std::optional<Problem> sign_out_problem;
    std::optional<Problem> check_problem;
    std::optional<Problem> settings_problem;
    std::optional<Problem> addon_problem;

    bool discovered = false;  // the first discovery has run
    std::optional<LogsFolderDescription> logs_folder;
    std::optional<Instant> discovery_retry_at;
    std::optional<Instant> next_recheck;

    // The activity facts, shared with the live upload, and the follower that
    // feeds them while no live upload runs (service_activity.cpp).
    std::shared_ptr<SharedActivity> activity = std::make_shared<SharedActivity>();
    std::optional<LogFollower> activity_follower;
    std::optional<Instant> next_activity_tick;  // none: due at once
    std::optional<std::string> activity_problem;  // the follower's last error, as noted
    void seed_activity();
    void tick_activity_follower(Instant now);
    std::optional<ActivityReport> activity_report() const;

    // The logging addon and the set-up check (service_addon.cpp).
    std::optional<AddonState> addon_state;  // absent: no game folder, or it isn't in a _retail_ folder
    std::optional<Instant> next_addon_check;
    std::optional<std::filesystem::path> addon_seen_in;  // the AddOns folder Corvane's addon was last seen in
    int addon_misses = 0;                                // checks in a row that found it gone from there
    std::optional<Instant> addon_update_retry_at;
    std::optional<std::string> addon_update_error;  // the last automatic-update failure noted
    std::optional<std::string> addon_updated_to;    // the version this run updated the addon to by itself
    std::optional<SetupFacts> setup_facts;

    std::optional<std::string> dashboard_url;
    std::optional<std::string> season_start;
    bool quitting = false;

    void note(const std::string& text) const;

    // service.cpp
    void start();
    Duration step();
    void handle(const ServiceCommand& command);
    void quit();

    // service_sign_in.cpp: the sign-in's commands and its changes of state.
    void load_kept_sign_in();
    void start_sign_in();
    void become_signed_out(std::optional<SignOutReason> reason);
    void become_signed_in(Credentials credentials, bool confirmed);
    void cancel_sign_in(bool with_note);
    void reopen_approval();
    void handle_sign_out();
    void sign_out_with_server();
    // A call that carried the token was answered 401 (the check, the live
    // upload, character data): read the sign-in file again, then check a
    // newer sign-in or sign out.
    void handle_refused_sign_in(const std::string& refused_token);

    // service_sign_in_step.cpp: the token poll and the account check.
    void step_sign_in(Instant now);
    void poll_sign_in(Instant now);
    void check_sign_in(Instant now);
    // When the sign-in next needs the step: the next poll or the next check.
    std::optional<Instant> sign_in_due() const;

    // service_settings.cpp: each returns whether logs-folder discovery ran.
    bool change_setting(const std::function<void(Settings&)>& change);
    bool apply_settings(Settings next);
    bool reload_settings();

    // service_folder.cpp
    void run_discovery();
    void recheck_logs_folder(Instant now);

    // service_activity.cpp: the live upload's step, or the activity follower's while none runs.
    void step_live_upload(Instant now);

    // service_logs_watch.cpp: the logs folder's watch wakes the followers at
    // once on a change; they look seldom while it works, often while it doesn't.
    std::unique_ptr<platform::FileWatch> logs_watch;
    std::optional<std::filesystem::path> watched_folder;
    std::optional<Instant> watch_retry_at;
    std::optional<std::string> watch_problem;  // the last failure noted
    // Set on the watch's thread, taken on the service's.
    std::shared_ptr<std::atomic<bool>> files_changed = std::make_shared<std::atomic<bool>>(false);
    void keep_logs_watch(Instant now);
    Duration follower_interval() const;

    // service_live_upload.cpp: the live upload runs while a logs folder is
    // known, uploading isn't paused and the player is signed in.
    std::unique_ptr<LiveUpload> live_upload;
    std::optional<Instant> live_drain_at;  // when the live upload is stepped next
    bool live_idle = false;                // it had nothing to do: a change in the folder may step it at once
    void bring_workers_in_line();
    void stop_live_upload();
    bool live_upload_runs() const { return live_upload != nullptr; }
    void step_running_live_upload(Instant now);
    bool live_upload_sent_everything() const;
    void note_upload(const UploadNotes& notes) const;
    LiveUploadStatus live_upload_status() const;

    // service_addon.cpp
    void install_addon();
    void refresh_addon(Instant now);
    void apply_setup_check_switch();
    void run_setup_check();

    // service_archive.cpp: the archive worker runs while archive_after_minutes is set.
    std::unique_ptr<ArchiveWorker> archive;
    void step_archive(Instant now);

    // service_character_data.cpp: the addon's files of the game's accounts go
    // up while the player shares character data and is signed in.
    std::unique_ptr<CharacterDataUpload> character_data;
    void start_character_data();
    void mark_character_data_changed();

    // service_status_build.cpp
    ServiceStatus build_status() const;

    // service_archive.cpp
    void apply_archive_setting();
    void stop_archive();

    // service_older_logs.cpp: the older-logs part, told the logs folder and
    // the sign-in before it works.
    OlderLogsPart older_logs{OlderLogsPart::Setup{config.clock, config.config_folder, config.processor,
                                                  config.older_logs_interval, config.older_logs_piece,
                                                  [this](const std::string& text) { note(text); }, config.server,
                                                  config.front_end}};
    void tell_older_logs();
    void step_older_logs(Instant now);
    void choose_older_logs(const std::vector<std::filesystem::path>& extra_files);
    void relist_older_logs();
    void upload_older_logs(const command::UploadOlderLogs& request);
    void cancel_older_logs();
    void stop_older_logs(bool signed_out);
};

}  // namespace corvane
