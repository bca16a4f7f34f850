// The logs folder: the player's saved choice, or what the search for the game
// finds, searched again a while later while nothing is found; its
// description looked at again as often as the followers look; and its watch.
// A new folder is told to the other parts through the context.
//
// Owned by the service, used on its thread only. Nothing here fails: a game
// not found is a state, told in a note.
#pragma once

#include <optional>

#include "agent/game/game_search.h"
#include "agent/service/folder_watch.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"

namespace corvane {

class LogsFolderPart : public ServicePart {
public:
    explicit LogsFolderPart(PartContext& context)
        : context_(context), watch_(context, context.config().poll_interval) {}

    std::optional<Instant> due() const override;
    void step(Instant now) override;
    void quit() override { watch_.quit(); }

    // The description is looked at in the first step.
    void start();
    void run_discovery();

    const std::optional<LogsFolderDescription>& folder() const { return folder_; }
    // How often the followers of the logs folder look, as its watch allows.
    Duration follower_interval() const;

private:
    void recheck(Instant now);

    PartContext& context_;
    FolderWatch watch_;
    bool discovered_ = false;  // the first discovery has run
    std::optional<LogsFolderDescription> folder_;
    std::optional<Instant> discovery_retry_at_;
    std::optional<Instant> next_recheck_;
};

}  // namespace corvane
