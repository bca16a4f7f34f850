// The live upload in the service: it runs while a logs folder is known,
// uploading isn't paused and the player is signed in; started and stopped as
// those change, stepped when its drain time comes, its notes passed on, and
// its state shown in the status. A token the server refuses goes to the
// sign-in through the context.
//
// Owned by the service, used on its thread only. Failures are the upload's
// own notes and problems, retried with its back-off.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "agent/api/api_client.h"
#include "agent/logs/activity.h"
#include "agent/service/part_context.h"
#include "agent/service/service_part.h"
#include "agent/service/service_status.h"
#include "agent/upload/live_upload.h"

namespace corvane {

class LiveUploadPart : public ServicePart {
public:
    // api is handed to the upload workers; activity is the record the upload feeds.
    LiveUploadPart(PartContext& context, ApiClient api, std::shared_ptr<SharedActivity> activity);

    std::optional<Instant> due() const override;
    void step(Instant now) override;
    void quit() override;

    // Starts or stops the upload as the sign-in, the folder and the pause switch say.
    void bring_in_line();
    void stop();
    // The folder changed: an upload with nothing to do looks at once.
    void touched(Instant now);

    bool runs() const { return upload_ != nullptr; }
    bool sent_everything() const;
    std::optional<std::filesystem::path> followed_log() const;
    // The follower of the logs folder failed; kept until it reads again.
    std::optional<Problem> follower_problem() const;
    LiveUploadStatus status() const;

private:
    void note_upload(const UploadNotes& notes) const;

    PartContext& context_;
    ApiClient api_;
    std::shared_ptr<SharedActivity> activity_;
    std::unique_ptr<LiveUpload> upload_;
    std::shared_ptr<KeptNames> names_;  // uploads.json, read when the first upload starts
    std::optional<Instant> drain_at_;   // when the live upload is stepped next
    bool idle_ = false;                 // it had nothing to do: a change in the folder may step it at once
};

}  // namespace corvane
