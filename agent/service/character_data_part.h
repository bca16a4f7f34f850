// The character data upload as a part of the service: the upload reads the
// logs folder, the sharing switch and the sign-in through the context, and a
// token the server refuses goes to the sign-in.
//
// Owned by the service, used on its thread only; see CharacterDataUpload for
// its send thread and its failures.
#pragma once

#include <optional>

#include "agent/api/api_client.h"
#include "agent/character/character_data_upload.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"

namespace corvane {

class CharacterDataPart : public ServicePart {
public:
    CharacterDataPart(PartContext& context, ApiClient api);

    std::optional<Instant> due() const override;
    void step(Instant now) override;

    // The sharing switch changed: the next pass runs at once.
    void mark_changed() { upload_.mark_changed(); }
    CharacterDataStatus status() const { return upload_.status(); }

private:
    CharacterDataUpload upload_;
    // The upload counts its waits from the time of the step that asks.
    Instant stepped_at_{};
};

}  // namespace corvane
