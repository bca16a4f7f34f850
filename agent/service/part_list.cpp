/*
 * Hands each part, in list order, the step, the deadline question and the quit; keep_earliest
 * folds the parts' deadlines into the soonest one.
 */
#include "agent/service/part_list.h"

namespace corvane {

void PartList::step(Instant now) {
    for (ServicePart* part : parts_) part->step(now);
}

std::optional<Instant> PartList::earliest_due() const {
    std::optional<Instant> earliest;
    for (const ServicePart* part : parts_) keep_earliest(earliest, part->due());
    return earliest;
}

void PartList::quit() {
    for (ServicePart* part : parts_) part->quit();
}

}  // namespace corvane
