// The service's parts in the order they are stepped. The loop over them is
// the only place a step, a deadline or a quit is handed out, so a part added
// here is stepped, waited for and stopped with the rest.
//
// Holds references only: the owner of the parts (the service) outlives it.
// Used on the service thread only.
#pragma once

#include <optional>
#include <vector>

#include "agent/service/service_part.h"

namespace corvane {

class PartList {
public:
    PartList() = default;
    explicit PartList(std::vector<ServicePart*> parts) : parts_(std::move(parts)) {}

    // Every part in order, each with the same time; a part's step may change
    // what a later one finds.
    void step(Instant now);
    // The earliest deadline of any part, asked after the step; none: no part
    // has one.
    std::optional<Instant> earliest_due() const;
    void quit();

private:
    std::vector<ServicePart*> parts_;
};

}  // namespace corvane
