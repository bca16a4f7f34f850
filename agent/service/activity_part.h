// The activity facts while no live upload runs: a follower of the service's
// own, started at the end of the current log and reading at most 1 MiB a
// poll, feeds the activity record so that the facts stay current when the
// player is signed out or has paused uploading. The record itself lives for
// the whole run; a live upload feeds the same one.
//
// Owned by the service, used on its thread only (the record is shared with
// the live upload, behind its lock). A failed read is noted once and tried
// again at the next look.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "agent/logs/activity.h"
#include "agent/logs/log_follower.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"
#include "agent/service/service_status.h"

namespace corvane {

class ActivityPart : public ServicePart {
public:
    explicit ActivityPart(PartContext& context) : context_(context) {}

    std::optional<Instant> due() const override { return next_tick_; }
    void step(Instant now) override;

    // Assumes activity while the newest log was written lately.
    void seed();
    // The folder changed: the follower looks at once.
    void touched() { next_tick_.reset(); }

    const std::shared_ptr<SharedActivity>& record() const { return record_; }
    std::optional<std::filesystem::path> followed_log() const;
    // sent_everything: the live upload has nothing left to send.
    std::optional<ActivityReport> report(bool sent_everything) const;

private:
    void tick(Instant now);

    PartContext& context_;
    std::shared_ptr<SharedActivity> record_ = std::make_shared<SharedActivity>();
    std::optional<LogFollower> follower_;
    std::optional<Instant> next_tick_;       // none: due at once
    std::optional<std::string> problem_;     // the follower's last error, as noted
};

}  // namespace corvane
