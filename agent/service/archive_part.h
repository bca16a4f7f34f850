// The archive worker in the service: created while archive_after_minutes is
// set, replaced only when the minimum age changes, stepped while a logs
// folder is known, and stopped (its pass's notes said) when archiving is
// turned off or the service quits. It leaves alone the log the live upload
// or the activity follower reads.
//
// Owned by the service, used on its thread only; a pass runs on the worker's
// own thread. Failures are the worker's notes and its problem in the status.
#pragma once

#include <memory>
#include <optional>

#include "agent/archive/archive_worker.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"
#include "agent/service/service_status.h"

namespace corvane {

class ArchivePart : public ServicePart {
public:
    explicit ArchivePart(PartContext& context) : context_(context) {}

    std::optional<Instant> due() const override;
    void step(Instant now) override;
    void quit() override { stop(); }

    // Follows archive_after_minutes in the settings.
    void apply_setting();

    std::optional<Problem> problem() const;
    std::optional<ArchiveStatus> status() const;

private:
    void stop();

    PartContext& context_;
    std::unique_ptr<ArchiveWorker> worker_;
};

}  // namespace corvane
