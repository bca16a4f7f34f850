// The character data upload as a part of the service: the upload reads the
// logs folder, the sharing switch and the sign-in through the context, and a
// token the server refuses goes to the sign-in. While it looks at the account
// files it watches the accounts' folder, so that a file the game writes
// wakes it and nothing else does.
//
// Owned by the service, used on its thread only; see CharacterDataUpload for
// its send thread and its failures, FolderWatch for the watch's.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "agent/api/api_client.h"
#include "agent/character/character_data_upload.h"
#include "agent/service/folder_watch.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"

namespace corvane {

class CharacterDataPart : public ServicePart {
public:
    CharacterDataPart(PartContext& context, ApiClient api);

    std::optional<Instant> due() const override;
    void step(Instant now) override;
    void quit() override { watch_.quit(); }

    // The sharing switch changed: the next pass runs at once.
    void mark_changed() { upload_.mark_changed(); }
    CharacterDataStatus status() const { return upload_.status(); }

private:
    // The accounts' folder while the upload looks at the account files.
    std::optional<std::filesystem::path> folder_to_watch();

    PartContext& context_;
    FolderWatch watch_;
    // The accounts' folder of this logs folder: found once, as finding it lists folders.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> accounts_of_;
    CharacterDataUpload upload_;
    // The upload counts its waits from the time of the step that asks.
    Instant stepped_at_{};
};

}  // namespace corvane
