// Builds the status from scratch out of the service's state.
#include "agent/service/service_impl.h"

namespace corvane {

namespace {

// Keeps only what a front end shows: the user code and approval link while signing in, and the
// display name and confirmed flag once signed in; the credentials themselves are not copied into
// the status.
SignInStatus sign_in_status_of(const SignInState& state) {
    return std::visit(
        [](const auto& s) -> SignInStatus {
            using State = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<State, sign_in::Checking>) {
                return sign_in_status::Checking{};
            } else if constexpr (std::is_same_v<State, sign_in::SigningIn>) {
                return sign_in_status::SigningIn{s.started.user_code, s.started.verification_uri_complete};
            } else if constexpr (std::is_same_v<State, sign_in::SignedInAs>) {
                return sign_in_status::SignedInAs{s.credentials.user.display_name, s.confirmed};
            } else {
                return sign_in_status::SignedOut{s.reason};
            }
        },
        state);
}

LogsFolderStatus logs_folder_status_of(const std::optional<LogsFolderDescription>& description) {
    // No description yields the default: NotFound with no path and no source.
    if (!description) return {};
    return {description->no_combat_log_yet ? LogsFolderStatus::State::FoundNoLogYet
                                           : LogsFolderStatus::State::FoundWithLog,
            description->logs_folder, description->found_by};
}

// A refusal takes precedence over withdrawn consent; without either, the offer stays Open.
AddonOffer addon_offer_of(const Settings& settings) {
    if (settings.addon_declined) return AddonOffer::TurnedDown;
    if (settings.addon_consent && settings.addon_consent->withdrawn_on) return AddonOffer::Removed;
    return AddonOffer::Open;
}

}  // namespace

ServiceStatus Service::Impl::build_status() const {
    ServiceStatus status;
    status.sign_in = sign_in_status_of(sign_in());
    // The first problem present is the one shown.
    const std::optional<Problem> follower_problem = live_upload.follower_problem();
    const std::optional<Problem> archive_problem = archive.problem();
    // Priority runs from the sign-out problem through check, settings, follower and addon to
    // archive. For example, an unreachable server together with an unsaved settings file shows the
    // unreachable server.
    for (const auto* slot : {&sign_in_part.sign_out_problem(), &sign_in_part.check_problem(), &settings_problem,
                             &follower_problem, &addon.problem(), &archive_problem}) {
        if (*slot) {
            status.problem = *slot;
            break;
        }
    }
    status.logs_folder = logs_folder_status_of(logs_folder());
    status.live_upload = live_upload.status();
    status.activity = activity.report(live_upload.sent_everything());
    status.dashboard_url = sign_in_part.dashboard_url();
    status.addon = addon.status();
    // Character data appears only once the addon's state is known.
    if (addon.known()) status.character_data = character_data.status();
    status.addon_offer = addon_offer_of(settings_);
    // Setup facts appear only while the setting is on; archiving_on depends only on whether
    // archive_after_minutes has a value.
    if (settings_.setup_check) status.setup_check = addon.setup_facts();
    status.archive = archive.status();
    status.archiving_on = settings_.archive_after_minutes.has_value();
    status.setup_check_on = settings_.setup_check;
    status.older_logs = older_logs.status();
    return status;
}

}  // namespace corvane
