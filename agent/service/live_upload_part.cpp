/*
 * Runs the live upload while a logs folder is known, uploading isn't paused and the player is
 * signed in. bring_in_line starts or stops the LiveUpload to match those conditions. step drains
 * it when drain_at_ comes and sets the next time from the outcome. A token the server refuses goes
 * to the context's sign-in. One KeptNames lives across uploads, so names not yet saved survive a
 * stop and are written on quit or when their save falls due.
 */
#include "agent/service/live_upload_part.h"

#include <fmt/format.h>

#include "agent/base/overloaded.h"

namespace corvane {

LiveUploadPart::LiveUploadPart(PartContext& context, ApiClient api, std::shared_ptr<SharedActivity> activity)
    : context_(context), api_(std::move(api)), activity_(std::move(activity)) {}

void LiveUploadPart::bring_in_line() {
    const auto& logs_folder = context_.logs_folder();
    const auto* signed_in = std::get_if<sign_in::SignedInAs>(&context_.sign_in());
    // Any one missing condition stops a running upload.
    if (!logs_folder || context_.settings().upload_paused || !signed_in) {
        stop();
        return;
    }
    if (upload_) return;
    const ServiceConfig& config = context_.config();
    // Names are loaded once and shared with each later upload.
    if (!names_) names_ = std::make_shared<KeptNames>(config.config_folder, context_.clock());
    LiveUploadSetup setup{api_,
                          Secret(signed_in->credentials.token),
                          logs_folder->logs_folder,
                          config.processor,
                          names_,
                          config.live_first_window,
                          config.live_quiet_window};
    upload_ = std::make_unique<LiveUpload>(std::move(setup), activity_, context_.clock());
    // The first drain is due at once.
    drain_at_ = context_.clock().now();
}

void LiveUploadPart::stop() {
    if (!upload_) return;
    UploadNotes notes;
    // The upload's closing notes are passed on before it is dropped.
    upload_->stop(notes);
    note_upload(notes);
    upload_.reset();
    drain_at_.reset();
}

// Moves drain_at_ only when the last step came out Idle; the times set after Again or Wait are
// kept.
void LiveUploadPart::touched(Instant now) {
    // A back-off after a failed request is waited out all the same.
    if (upload_ && idle_) drain_at_ = now;
}

void LiveUploadPart::quit() {
    stop();
    // Runs after stop, so names the stopping upload left unsaved are written too.
    if (!names_ || !names_->unsaved()) return;
    UploadNotes notes;
    names_->save(notes);
    note_upload(notes);
}

// Without an upload, what uploads.json couldn't keep yet is written when due.
std::optional<Instant> LiveUploadPart::due() const {
    // Without an upload, the names' save time; with one, the next drain.
    if (!upload_ && names_) return names_->save_due();
    return drain_at_;
}

void LiveUploadPart::step(Instant now) {
    if (!upload_) {
        if (!names_) return;
        UploadNotes notes;
        names_->save_if_due(notes);
        note_upload(notes);
        return;
    }
    if (drain_at_ && *drain_at_ > now) return;
    UploadNotes notes;
    const StepOutcome outcome = upload_->step(notes);
    note_upload(notes);
    // Waits count from the end of the step: a request that hung until its
    // time limit isn't followed by another at once.
    const Instant done = context_.clock().now();
    // Whether this step was Idle, which touched checks.
    idle_ = std::holds_alternative<upload_outcome::Idle>(outcome);
    // Again: due at once. Idle: one follower interval after the step ends. Wait: the back-off
    // after the step ends. SignInRefused leaves drain_at_ as it was and hands the upload's token
    // to the context.
    std::visit(Overloaded{
                   [&](const upload_outcome::Again&) { drain_at_ = now; },
                   [&](const upload_outcome::Idle&) { drain_at_ = done + context_.follower_interval(); },
                   [&](const upload_outcome::Wait& wait) { drain_at_ = done + wait.backoff; },
                   [&](const upload_outcome::SignInRefused&) {
                       const std::string refused = upload_->token().reveal();
                       context_.sign_in_refused(refused);
                   },
               },
               outcome);
}

void LiveUploadPart::note_upload(const UploadNotes& notes) const {
    for (const auto& upload_note : notes) {
        switch (upload_note.kind) {
            case UploadNote::Kind::Plain:
                context_.note(upload_note.text);
                break;
            case UploadNote::Kind::Retry:
                context_.note(fmt::format("{}; retrying", upload_note.text));
                break;
            case UploadNote::Kind::Recovery:
                context_.note("recovered");
                break;
        }
    }
}

bool LiveUploadPart::sent_everything() const {
    // Nothing left when there is no upload, or when it has no queued events and no next log.
    return !upload_ || (!upload_->events_queued() && !upload_->has_next_log());
}

std::optional<std::filesystem::path> LiveUploadPart::followed_log() const {
    if (!upload_ || !upload_->current()) return std::nullopt;
    return upload_->current()->path;
}

std::optional<Problem> LiveUploadPart::follower_problem() const {
    if (!upload_ || !upload_->follower_problem()) return std::nullopt;
    return Problem{Problem::Kind::Other, *upload_->follower_problem()};
}

LiveUploadStatus LiveUploadPart::status() const {
    const SignInState& sign_in = context_.sign_in();
    const bool signed_out_or_signing_in =
        std::holds_alternative<sign_in::SignedOut>(sign_in) || std::holds_alternative<sign_in::SigningIn>(sign_in);
    // Off outranks every other state; after it, an upload problem reads as Retrying.
    if (context_.settings().upload_paused || signed_out_or_signing_in) return live_upload_status::Off{};
    if (!upload_) return live_upload_status::WaitingForLog{};
    if (const auto& problem = upload_->upload_problem()) return live_upload_status::Retrying{*problem};
    const LogUpload* current = upload_->current();
    // A log reads as Sending once some of it was acknowledged, or when it isn't skipped; otherwise
    // the upload waits for a log.
    if (current && (current->acknowledged > 0 || !current->skip)) {
        return live_upload_status::Sending{current->name, current->acknowledged};
    }
    return live_upload_status::WaitingForLog{};
}

}  // namespace corvane
