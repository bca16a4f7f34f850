/*
 * Keeps the logging addon's state current on a timer. start sets the first check to now, step runs
 * refresh once the check is due, and each refresh schedules the next one addon_recheck later
 * before it looks. refresh finds the AddOns folder from the logs folder and reads the addon's
 * state. While the player's consent stands, it either counts removals toward withdrawing that
 * consent or updates an outdated copy, and it always ends by running the set-up check. install
 * acts on the player's request, records consent through a settings change and then refreshes at
 * once. refresh and run_setup_check note a state, set-up facts or update error only when it
 * differs from the last one noted.
 */
#include "agent/service/addon_part.h"

#include <fmt/format.h>

#include <system_error>

#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "agent/game/addon_consent.h"
#include "agent/game/addon_installer.h"

namespace corvane {

namespace {

// Every problem this part sets is of kind Other.
Problem other_problem(std::string text) { return Problem{Problem::Kind::Other, std::move(text)}; }

// Consent counts only when it was given and carries no withdrawal date. A withdrawn consent stops
// both the removal notice and the automatic update.
bool consent_stands(const Settings& settings) {
    return settings.addon_consent && !settings.addon_consent->withdrawn_on;
}

}  // namespace

void AddonPart::start() { next_check_ = context_.clock().now(); }

void AddonPart::step(Instant now) {
    // Nothing happens before start sets the first check. After that, a step refreshes only once
    // the recheck time has passed.
    if (next_check_ && *next_check_ <= now) refresh(now);
}

void AddonPart::install() {
    const auto& logs_folder = context_.logs_folder();
    // Without a logs folder there is nowhere to install to, so only a note is left and no refresh
    // follows.
    if (!logs_folder) {
        context_.note(no_game_folder_for_addon_text);
        return;
    }
    auto installed = install_addon_on_request(logs_folder->logs_folder, context_.clock().wall());
    if (!installed) {
        context_.note(addon_install_failed_text(installed.error()));
        problem_ = other_problem(fmt::format("couldn't install the addon: {}", installed.error().text));
    } else {
        // A successful install starts afresh: the earlier automatic update, its noted error and
        // its retry time no longer apply.
        problem_.reset();
        updated_to_.reset();
        update_error_.reset();
        update_retry_at_.reset();
        context_.note(installed->note());
        // Consent is recorded inside a settings change, and each note record_consent returns is
        // passed on.
        context_.change_setting([&](Settings& s) {
            for (const auto& consent_note : installed->record_consent(s)) context_.note(consent_note);
        });
    }
    // Refreshes whether or not the install worked, so the status shows the state now; this also
    // moves the next recheck to addon_recheck from now.
    refresh(context_.clock().now());
}

void AddonPart::refresh(Instant now) {
    // The next check is set first, so every return below still leaves one due.
    next_check_ = now + context_.config().addon_recheck;
    const auto& logs_folder = context_.logs_folder();
    std::optional<std::filesystem::path> addons;
    if (logs_folder) {
        if (auto folder = addons_folder_of(logs_folder->logs_folder)) addons = std::move(folder.value());
    }
    // No logs folder, or no AddOns folder for it: the state is forgotten, so status() gives none.
    // The set-up check still runs, so it can drop or renew its facts.
    if (!addons) {
        state_.reset();
        run_setup_check();
        return;
    }

    AddonState state = tell_addon_state(*addons);
    // A sighting resets the miss count and remembers the folder, so only a removal from that same
    // folder counts toward withdrawal.
    if (state.present()) {
        seen_in_ = *addons;
        misses_ = 0;
    }

    bool withdraw = false;
    const Settings& settings = context_.settings();
    if (consent_stands(settings)) {
        const AddonConsent& consent = *settings.addon_consent;
        if (state.kind == AddonState::Kind::NotInstalled && seen_in_ == *addons) {
            // Only a removal from an AddOns folder that is still there counts; a
            // game folder that went away as a whole is no answer from the player.
            std::error_code error;
            if (std::filesystem::is_directory(*addons, error)) ++misses_;
            // Two misses without a sighting in between are needed: a single check that finds the
            // addon gone withdraws nothing.
            if (misses_ > 1) {
                context_.note(fmt::format("the Corvane addon was removed from {} after you agreed to it ({}): Corvane won't "
                                 "put it back (Install in Settings does)",
                                 path_text(*addons), consent.agreed_on));
                withdraw = true;
            }
        } else if (state.kind == AddonState::Kind::Outdated && consent.revision == addon_consent_revision &&
                   (!update_retry_at_ || *update_retry_at_ <= now) && addon_outdated(*addons)) {
            // Reached only for the current consent revision, once any retry wait has passed and
            // addon_outdated confirms the copy is old. On success the state is read again so the
            // note and status show the new version.
            if (auto updated = corvane::install_addon(*addons)) {
                context_.note(fmt::format("Corvane addon updated to {} automatically (agreed {}): /reload in game to load it",
                                 built_in_addon_version(), consent.agreed_on));
                updated_to_ = built_in_addon_version();
                update_retry_at_.reset();
                update_error_.reset();
                problem_.reset();
                state = tell_addon_state(*addons);
            } else {
                const std::string& error = updated.error().text;
                // The error is noted only when its text changes. The problem and the retry time
                // are set on every failure, so the update is tried again addon_update_retry later.
                if (update_error_ != error) {
                    context_.note(fmt::format("couldn't update the logging addon automatically: {}", error));
                    update_error_ = error;
                }
                problem_ = other_problem(fmt::format("couldn't update the addon: {}", error));
                update_retry_at_ = now + context_.config().addon_update_retry;
            }
        }
    }

    // Noted on the first state and on each change; an unchanged state across rechecks stays
    // silent.
    if (!state_ || *state_ != state) context_.note(fmt::format("logging addon: {}", state.text()));
    state_ = std::move(state);
    run_setup_check();

    // Last, since saving the settings may run the folder discovery, which re-checks the addon.
    if (withdraw) {
        // Forgetting the folder and the misses keeps the withdrawal from being repeated, and
        // withdrawn_on makes consent_stands false from then on.
        seen_in_.reset();
        misses_ = 0;
        // The withdrawal date is the UTC date of the wall clock.
        const std::string today = utc_date(context_.clock().wall());
        context_.change_setting([&](Settings& s) {
            if (s.addon_consent) s.addon_consent->withdrawn_on = today;
        });
    }
}

void AddonPart::run_setup_check() {
    const auto& logs_folder = context_.logs_folder();
    // With the set-up check off or no logs folder, the facts are dropped so the status shows none.
    if (!context_.settings().setup_check || !logs_folder) {
        setup_facts_.reset();
        return;
    }
    SetupFacts facts = gather_setup_facts(logs_folder->logs_folder, context_.clock().wall());
    // Facts are noted on the first gathering and whenever they differ; they are kept either way.
    if (!setup_facts_ || *setup_facts_ != facts) {
        context_.note(fmt::format("setup check: {}", setup_lines_text(setup_lines(facts))));
    }
    setup_facts_ = std::move(facts);
}

std::optional<AddonStatus> AddonPart::status() const {
    // No status until a refresh has found an AddOns folder.
    if (!state_) return std::nullopt;
    return AddonStatus{*state_, updated_to_};
}

}  // namespace corvane
