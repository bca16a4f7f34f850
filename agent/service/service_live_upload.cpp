// The live upload in the service: started and stopped as the sign-in, the
// logs folder and the pause switch change, stepped when its drain time
// comes, its notes passed to the sink, and its state shown in the status.
#include <fmt/format.h>

#include "agent/base/overloaded.h"
#include "agent/service/service_impl.h"

namespace corvane {

// Any missing condition (folder, unpaused, signed in) stops the upload. A running upload is kept
// as is.
void Service::Impl::bring_workers_in_line() {
    const auto* signed_in = std::get_if<sign_in::SignedInAs>(&sign_in);
    if (!logs_folder || settings.upload_paused || !signed_in) {
        stop_live_upload();
        return;
    }
    if (live_upload) return;
    LiveUploadSetup setup{upload_api,
                          Secret(signed_in->credentials.token),
                          logs_folder->logs_folder,
                          config.processor,
                          config.config_folder,
                          config.live_first_window,
                          config.live_quiet_window};
    live_upload = std::make_unique<LiveUpload>(std::move(setup), activity, clock);
    // A drain time of now makes the first step run on the next loop.
    live_drain_at = clock.now();
}

// The notes produced while stopping reach the sink before the upload is destroyed.
void Service::Impl::stop_live_upload() {
    if (!live_upload) return;
    UploadNotes notes;
    live_upload->stop(notes);
    note_upload(notes);
    live_upload.reset();
    live_drain_at.reset();
}

void Service::Impl::step_running_live_upload(Instant now) {
    if (live_drain_at && *live_drain_at > now) return;
    UploadNotes notes;
    const StepOutcome outcome = live_upload->step(notes);
    note_upload(notes);
    // Waits count from the end of the step: a request that hung until its
    // time limit isn't followed by another at once.
    const Instant done = clock.now();
    // live_idle lets a change seen by the folder watch step the upload early, but only when it is
    // idle.
    live_idle = std::holds_alternative<upload_outcome::Idle>(outcome);
    // Again reuses the step's start time, so the next step is not delayed. SignInRefused sets no
    // drain time.
    std::visit(Overloaded{
                   [&](const upload_outcome::Again&) { live_drain_at = now; },
                   [&](const upload_outcome::Idle&) { live_drain_at = done + follower_interval(); },
                   [&](const upload_outcome::Wait& wait) { live_drain_at = done + wait.backoff; },
                   [&](const upload_outcome::SignInRefused&) {
                       // The token is read from the upload before the refusal is handled.
                       const std::string refused = live_upload->token().reveal();
                       handle_refused_sign_in(refused);
                   },
               },
               outcome);
}

// Retry notes get "; retrying" appended. A Recovery note ignores its text and says only
// "recovered".
void Service::Impl::note_upload(const UploadNotes& notes) const {
    for (const auto& upload_note : notes) {
        switch (upload_note.kind) {
            case UploadNote::Kind::Plain: note(upload_note.text); break;
            case UploadNote::Kind::Retry: note(fmt::format("{}; retrying", upload_note.text)); break;
            case UploadNote::Kind::Recovery: note("recovered"); break;
        }
    }
}

// True when no upload runs, or when it has no queued events and no next log waiting.
bool Service::Impl::live_upload_sent_everything() const {
    return !live_upload || (!live_upload->events_queued() && !live_upload->has_next_log());
}

// The checks go in order: paused or not signed in gives Off; no upload gives WaitingForLog; a
// problem gives Retrying; then the current log is checked.
LiveUploadStatus Service::Impl::live_upload_status() const {
    const bool signed_out_or_signing_in =
        std::holds_alternative<sign_in::SignedOut>(sign_in) || std::holds_alternative<sign_in::SigningIn>(sign_in);
    if (settings.upload_paused || signed_out_or_signing_in) return live_upload_status::Off{};
    if (!live_upload) return live_upload_status::WaitingForLog{};
    if (const auto& problem = live_upload->upload_problem()) return live_upload_status::Retrying{*problem};
    const LogUpload* current = live_upload->current();
    // A log marked skip that has nothing acknowledged yet shows as WaitingForLog, not Sending with
    // 0.
    if (current && (current->acknowledged > 0 || !current->skip)) {
        return live_upload_status::Sending{current->name, current->acknowledged};
    }
    return live_upload_status::WaitingForLog{};
}

}  // namespace corvane
