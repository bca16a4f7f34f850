// The service's own state (its configuration, the settings) and its parts,
// which it steps in order and through which it routes the commands. It is
// the context every part sees, and carries what one part tells the others.
// Private to the service's own source files.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "agent/api/api_client.h"
#include "agent/config/settings.h"
#include "agent/service/activity_part.h"
#include "agent/service/addon_part.h"
#include "agent/service/archive_part.h"
#include "agent/service/character_data_part.h"
#include "agent/service/live_upload_part.h"
#include "agent/service/logs_folder_part.h"
#include "agent/service/older_logs_part.h"
#include "agent/service/part_context.h"
#include "agent/service/part_list.h"
#include "agent/service/service.h"
#include "agent/service/sign_in_part.h"

namespace corvane {

struct Service::Impl final : PartContext {
    explicit Impl(ServiceConfig config);

    // service.cpp
    void start();
    Duration step();
    void handle(const ServiceCommand& command);
    void quit();

    // service_settings.cpp: each returns whether logs-folder discovery ran.
    bool change_setting(const std::function<void(Settings&)>& change) override;
    bool apply_settings(Settings next);
    bool reload_settings();

    // service_status_build.cpp
    ServiceStatus build_status() const;

    // PartContext (service_context.cpp)
    const ServiceConfig& config() const override { return config_; }
    const Clock& clock() const override { return *config_.clock; }
    void note(const std::string& text) const override;
    const Settings& settings() const override { return settings_; }
    const SignInState& sign_in() const override { return sign_in_part.state(); }
    const std::optional<std::string>& season_start() const override { return sign_in_part.season_start(); }
    const std::optional<LogsFolderDescription>& logs_folder() const override { return logs_folder_part.folder(); }
    Duration follower_interval() const override { return logs_folder_part.follower_interval(); }
    void signed_in(bool account_changed) override;
    void signed_out() override;
    void stop_live_upload() override { live_upload.stop(); }
    void sign_in_refused(const std::string& refused_token) override { sign_in_part.handle_refused(refused_token); }
    void logs_folder_changed() override;
    void logs_folder_touched(Instant now) override;
    bool live_upload_runs() const override { return live_upload.runs(); }
    std::optional<std::filesystem::path> followed_log() const override;

    const ServiceConfig config_;
    // For the API clients: a command that cuts a request short is on its way.
    std::function<bool()> request_stop_check() const {
        return [stops = config_.request_stops] { return stops && stops->stop_asked(); };
    }
    // The API server. The first client serves the sign-in, the account check
    // and character data; the second, with its longer limit, is handed to the
    // upload workers. Copies share one connection pool; each of the two keeps
    // its own. Both stop a request in flight when a command that cuts it
    // short is sent.
    const ApiClient api{config_.server, config_.request_time_limit, config_.front_end, {}, request_stop_check()};
    const ApiClient upload_api{config_.server, std::chrono::seconds(30), config_.front_end, {}, request_stop_check()};

    Settings settings_;
    std::optional<Problem> settings_problem;
    bool quitting = false;

    SignInPart sign_in_part{*this, api};
    LogsFolderPart logs_folder_part{*this};
    ActivityPart activity{*this};
    LiveUploadPart live_upload{*this, upload_api, activity.record()};
    AddonPart addon{*this};
    ArchivePart archive{*this};
    CharacterDataPart character_data{*this, api};
    OlderLogsPart older_logs{*this};
    // The order of the step: the sign-in and the folder first, since the
    // others work on what they find.
    PartList parts{{&sign_in_part, &logs_folder_part, &activity, &live_upload, &addon, &archive, &character_data,
                    &older_logs}};
};

}  // namespace corvane
