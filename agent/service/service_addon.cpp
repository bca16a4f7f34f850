// The logging addon and the game set-up check in the service: installing on
// the player's request with the consent it records, the re-check every 30 s
// with its automatic update and the notice of a removal, and the set-up
// check that follows each re-check.
#include <fmt/format.h>

#include <system_error>

#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/game/addon_consent.h"
#include "agent/game/addon_installer.h"
#include "agent/service/service_impl.h"

namespace corvane {

namespace {

// Wraps a text as a Problem of Kind::Other.
Problem other_problem(std::string text) { return Problem{Problem::Kind::Other, std::move(text)}; }

// Consent counts only while it is recorded and has no withdrawal date.
bool consent_stands(const Settings& settings) {
    return settings.addon_consent && !settings.addon_consent->withdrawn_on;
}

}  // namespace

// Needs a known logs folder. A failure is noted and kept as addon_problem. A success clears all
// update tracking and records consent through the settings. Both cases end in an immediate
// re-check.
void Service::Impl::install_addon() {
    if (!logs_folder) {
        note(no_game_folder_for_addon_text);
        return;
    }
    auto installed = install_addon_on_request(logs_folder->logs_folder, clock.wall());
    if (!installed) {
        note(addon_install_failed_text(installed.error()));
        addon_problem = other_problem(fmt::format("couldn't install the addon: {}", installed.error().text));
    } else {
        addon_problem.reset();
        addon_updated_to.reset();
        addon_update_error.reset();
        addon_update_retry_at.reset();
        note(installed->note());
        change_setting([&](Settings& s) {
            for (const auto& consent_note : installed->record_consent(s)) note(consent_note);
        });
    }
    refresh_addon(clock.now());
}

// The next re-check is scheduled first, so every return path keeps the 30 s cycle. Without an
// AddOns folder the state is cleared, but the setup check still runs.
void Service::Impl::refresh_addon(Instant now) {
    next_addon_check = now + config.addon_recheck;
    std::optional<std::filesystem::path> addons;
    if (logs_folder) {
        if (auto folder = addons_folder_of(logs_folder->logs_folder)) addons = std::move(folder.value());
    }
    if (!addons) {
        addon_state.reset();
        run_setup_check();
        return;
    }

    AddonState state = tell_addon_state(*addons);
    if (state.present()) {
        // Remembers where the addon was last seen. A miss counts only in that same folder, and
        // seeing the addon again resets the count.
        addon_seen_in = *addons;
        addon_misses = 0;
    }

    bool withdraw = false;
    if (consent_stands(settings)) {
        const AddonConsent& consent = *settings.addon_consent;
        if (state.kind == AddonState::Kind::NotInstalled && addon_seen_in == *addons) {
            // Only a removal from an AddOns folder that is still there counts; a
            // game folder that went away as a whole is no answer from the player.
            std::error_code error;
            if (std::filesystem::is_directory(*addons, error)) ++addon_misses;
            // Two counted misses are needed. For example, if the addon is gone at one check,
            // misses becomes 1; if it is still gone 30 s later, misses becomes 2 and consent is
            // withdrawn. One transient miss is not enough.
            if (addon_misses > 1) {
                note(fmt::format("the Corvane addon was removed from {} after you agreed to it ({}): Corvane won't "
                                 "put it back (Install in Settings does)",
                                 path_text(*addons), consent.agreed_on));
                withdraw = true;
            }
        } else if (state.kind == AddonState::Kind::Outdated && consent.revision == addon_consent_revision &&
                   (!addon_update_retry_at || *addon_update_retry_at <= now) && addon_outdated(*addons)) {
            if (auto updated = corvane::install_addon(*addons)) {
                note(fmt::format("Corvane addon updated to {} automatically (agreed {}): /reload in game to load it",
                                 built_in_addon_version(), consent.agreed_on));
                addon_updated_to = built_in_addon_version();
                addon_update_retry_at.reset();
                addon_update_error.reset();
                addon_problem.reset();
                // Re-reads the state so that the note below and addon_state show the updated
                // addon, not the outdated one.
                state = tell_addon_state(*addons);
            } else {
                const std::string& error = updated.error().text;
                // The same error is noted only once. The problem and the retry time (600 s by
                // default) are set every time.
                if (addon_update_error != error) {
                    note(fmt::format("couldn't update the logging addon automatically: {}", error));
                    addon_update_error = error;
                }
                addon_problem = other_problem(fmt::format("couldn't update the addon: {}", error));
                addon_update_retry_at = now + config.addon_update_retry;
            }
        }
    }

    // Notes the state only when it differs from the last one, or on the first check.
    if (!addon_state || *addon_state != state) note(fmt::format("logging addon: {}", state.text()));
    addon_state = std::move(state);
    run_setup_check();

    // Last, since saving the settings may run the folder discovery, which re-checks the addon.
    if (withdraw) {
        addon_seen_in.reset();
        addon_misses = 0;
        const std::string today = utc_date(clock.wall());
        change_setting([&](Settings& s) {
            if (s.addon_consent) s.addon_consent->withdrawn_on = today;
        });
    }
}

void Service::Impl::apply_setup_check_switch() { run_setup_check(); }

// The facts are cleared when the check is switched off or no folder is known. They are noted only
// when they change.
void Service::Impl::run_setup_check() {
    if (!settings.setup_check || !logs_folder) {
        setup_facts.reset();
        return;
    }
    SetupFacts facts = gather_setup_facts(logs_folder->logs_folder, clock.wall());
    if (!setup_facts || *setup_facts != facts) {
        note(fmt::format("setup check: {}", setup_lines_text(setup_lines(facts))));
    }
    setup_facts = std::move(facts);
}

}  // namespace corvane
