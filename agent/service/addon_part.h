// The logging addon and the game set-up check: installing on the player's
// request with the consent it records, the re-check every 30 s with its
// automatic update and the notice of a removal, and the set-up check that
// follows each re-check.
//
// Owned by the service, used on its thread only. Failures become notes and
// the addon problem in the status; an automatic update is tried again later.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agent/game/addon_state.h"
#include "agent/game/setup_check.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"
#include "agent/service/service_status.h"

namespace corvane {

class AddonPart : public ServicePart {
public:
    explicit AddonPart(PartContext& context) : context_(context) {}

    std::optional<Instant> due() const override { return next_check_; }
    void step(Instant now) override;

    // The first check runs in the first step.
    void start();
    void install();
    // Looks at the addon (and the set-up) now; the next look is a re-check later.
    void refresh(Instant now);
    // The set-up check was turned on or off.
    void run_setup_check();

    const std::optional<Problem>& problem() const { return problem_; }
    std::optional<AddonStatus> status() const;
    bool known() const { return state_.has_value(); }
    const std::optional<SetupFacts>& setup_facts() const { return setup_facts_; }

private:
    PartContext& context_;
    std::optional<AddonState> state_;  // absent: no game folder, or it isn't in a _retail_ folder
    std::optional<Instant> next_check_;
    std::optional<std::filesystem::path> seen_in_;  // the AddOns folder Corvane's addon was last seen in
    int misses_ = 0;                                // checks in a row that found it gone from there
    std::optional<Instant> update_retry_at_;
    std::optional<std::string> update_error_;  // the last automatic-update failure noted
    std::optional<std::string> updated_to_;    // the version this run updated the addon to by itself
    std::optional<SetupFacts> setup_facts_;
    std::optional<Problem> problem_;
};

}  // namespace corvane
