// The snapshot of the service's state that front ends draw. Built from
// scratch after every step; owned by whoever receives it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "agent/archive/archive_worker.h"
#include "agent/character/character_data_status.h"
#include "agent/game/addon_state.h"
#include "agent/game/game_search.h"
#include "agent/game/setup_check.h"
#include "agent/login/sign_in_state.h"
#include "agent/service/older_logs_status.h"

namespace corvane {

namespace sign_in_status {
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct SigningIn {
    std::string user_code;
    std::string verification_uri_complete;
    bool operator==(const SigningIn&) const = default;
};
struct SignedInAs {
    std::string display_name;
    bool confirmed = false;
    bool operator==(const SignedInAs&) const = default;
};
struct SignedOut {
    std::optional<SignOutReason> reason;
    bool operator==(const SignedOut&) const = default;
};
}  // namespace sign_in_status

using SignInStatus = std::variant<sign_in_status::Checking, sign_in_status::SigningIn, sign_in_status::SignedInAs,
                                  sign_in_status::SignedOut>;

struct Problem {
    enum class Kind { ServerUnreachable, SiteNotTold, Other };
    Kind kind = Kind::Other;
    std::string text;
    bool operator==(const Problem&) const = default;
};

struct LogsFolderStatus {
    enum class State { FoundWithLog, FoundNoLogYet, NotFound };
    State state = State::NotFound;
    std::optional<std::filesystem::path> path;
    std::optional<SearchSource> found_by;  // none for a folder the player chose
    bool operator==(const LogsFolderStatus&) const = default;
};

namespace live_upload_status {
struct Off {
    bool operator==(const Off&) const = default;
};
struct Retrying {
    std::string problem;
    bool operator==(const Retrying&) const = default;
};
struct Sending {
    std::string log_name;
    std::uint64_t acknowledged = 0;  // a progress counter
    bool operator==(const Sending&) const = default;
};
struct WaitingForLog {
    bool operator==(const WaitingForLog&) const = default;
};
}  // namespace live_upload_status

using LiveUploadStatus = std::variant<live_upload_status::Off, live_upload_status::Retrying,
                                      live_upload_status::Sending, live_upload_status::WaitingForLog>;

struct ActivityReport {
    bool in_key = false;
    bool in_boss = false;
    bool activity_assumed = false;
    bool sent_everything = true;  // a progress counter
    bool operator==(const ActivityReport&) const = default;
};

// Corvane's addon in the game's AddOns folder.
struct AddonStatus {
    AddonState state;
    std::optional<std::string> updated_to;  // the version this run updated the addon to by itself
    bool operator==(const AddonStatus&) const = default;
};

enum class AddonOffer { Open, TurnedDown, Removed };

struct ServiceStatus {
    SignInStatus sign_in = sign_in_status::SignedOut{};
    std::optional<Problem> problem;
    LogsFolderStatus logs_folder;
    LiveUploadStatus live_upload = live_upload_status::Off{};
    std::optional<ActivityReport> activity;
    std::optional<std::string> dashboard_url;
    std::optional<AddonStatus> addon;  // absent: no game folder, or it isn't in a _retail_ folder
    AddonOffer addon_offer = AddonOffer::Open;
    std::optional<SetupFacts> setup_check;  // the latest findings, while the check is on
    std::optional<ArchiveStatus> archive;   // while archiving is on
    std::optional<CharacterDataStatus> character_data;  // present while the addon's state is
    bool archiving_on = false;
    bool setup_check_on = false;
    OlderLogsStatus older_logs;

    bool operator==(const ServiceStatus&) const = default;
};

// Equal apart from the progress counters: the live upload's acknowledged
// bytes, whether it has sent everything it read, the older logs' bytes sent,
// and archive progress.
bool equal_ignoring_progress(const ServiceStatus& a, const ServiceStatus& b);

}  // namespace corvane
