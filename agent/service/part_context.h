// What a part of the service sees of it: the fixed configuration, the clock,
// the notes, the settings, the sign-in and the logs folder, and the few
// things one part tells the others (a sign-out stops the uploads, a new logs
// folder restarts them, …). The service implements it; a part never reaches
// another part except through it.
//
// Used on the service thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "agent/base/clock.h"
#include "agent/config/settings.h"
#include "agent/game/game_search.h"
#include "agent/login/sign_in_state.h"
#include "agent/service/service_config.h"

namespace corvane {

class PartContext {
public:
    virtual const ServiceConfig& config() const = 0;
    virtual const Clock& clock() const = 0;
    virtual void note(const std::string& text) const = 0;

    virtual const Settings& settings() const = 0;
    // Reads settings.json afresh, changes it, saves and applies it; returns
    // whether logs-folder discovery ran.
    virtual bool change_setting(const std::function<void(Settings&)>& change) = 0;
    virtual const SignInState& sign_in() const = 0;
    // When the season began, as the last account check said.
    virtual const std::optional<std::string>& season_start() const = 0;
    // Absent while the game isn't found.
    virtual const std::optional<LogsFolderDescription>& logs_folder() const = 0;
    // How often the followers of the logs folder look, as its watch allows.
    virtual Duration follower_interval() const = 0;

    // The sign-in part tells the others.
    virtual void signed_in(bool account_changed) = 0;
    virtual void signed_out() = 0;
    virtual void stop_live_upload() = 0;
    // A call that carried the token was answered 401.
    virtual void sign_in_refused(const std::string& refused_token) = 0;

    // The logs-folder part tells the others.
    virtual void logs_folder_changed() = 0;
    // Something in the logs folder changed: the followers look at once.
    virtual void logs_folder_touched(Instant now) = 0;

    virtual bool live_upload_runs() const = 0;
    // The log the live upload or the activity follower reads, which the archive leaves alone.
    virtual std::optional<std::filesystem::path> followed_log() const = 0;

protected:
    ~PartContext() = default;
};

}  // namespace corvane
