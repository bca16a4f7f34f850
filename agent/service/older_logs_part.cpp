/*
 * The older-logs part copies the logs folder, the sign-in and the season from the service before
 * each step or command, and keeps a listing made by relist. It owns at most one BackfillRun at a
 * time. While a run exists, step only collects its notes and progress. Once the run's status is no
 * longer running, it is joined, its last notes are passed on and the listing is made again.
 * Without a run, and once a listing exists, step checks the backfill lock on the config folder
 * every lock_check and lists again when the answer flips.
 */
#include "agent/service/older_logs_part.h"

#include <fmt/format.h>

#include "agent/logs/visibility.h"

namespace corvane {

// Copies a's bytes sent into b for files uploading in both at the same index, then compares the
// whole. For example, a file at 40 bytes in a and 60 in b compares equal, but a file uploading in
// one and done in the other does not. Plans of different lengths are compared unchanged.
bool older_logs_equal_ignoring_progress(const OlderLogsStatus& a, const OlderLogsStatus& b) {
    OlderLogsStatus b_with_a_progress = b;
    if (a.run && b_with_a_progress.run && a.run->plan.size() == b_with_a_progress.run->plan.size()) {
        for (std::size_t i = 0; i < a.run->plan.size(); ++i) {
            const auto* sent_a = std::get_if<planned_log_state::Uploading>(&a.run->plan[i].state);
            auto* sent_b = std::get_if<planned_log_state::Uploading>(&b_with_a_progress.run->plan[i].state);
            if (sent_a && sent_b) sent_b->sent = sent_a->sent;
        }
    }
    return a == b_with_a_progress;
}

OlderLogsPart::OlderLogsPart(PartContext& context)
    : context_(context),
      client_(context.config().server, backfill_request_limit, context.config().front_end) {}

OlderLogsPart::~OlderLogsPart() = default;

std::optional<Instant> OlderLogsPart::due() const {
    // While a run goes on, the part is due run_poll after now, so the loop wakes every 200 ms to
    // collect.
    if (run_) return context_.clock().now() + run_poll;
    return next_lock_check_;
}

void OlderLogsPart::take_from_service() {
    const auto& logs_folder = context_.logs_folder();
    logs_folder_ = logs_folder ? std::optional(logs_folder->logs_folder) : std::nullopt;
    if (const auto* signed_in = std::get_if<sign_in::SignedInAs>(&context_.sign_in())) {
        const Credentials& credentials = signed_in->credentials;
        signed_in_ = SignedIn{credentials.server, credentials.token, credentials.user.id};
    } else {
        signed_in_.reset();
    }
    season_start_ = context_.season_start();
}

void OlderLogsPart::step(Instant now) {
    take_from_service();
    if (run_) {
        collect();
        return;
    }
    const auto& config_folder = context_.config().config_folder.location;
    // There is no lock check before a listing exists or without a config folder, and
    // next_lock_check_ limits checks to one per lock_check.
    if (!listing_ || !config_folder || (next_lock_check_ && *next_lock_check_ > now)) return;
    next_lock_check_ = now + lock_check;
    const bool another = another_backfill_runs(*config_folder);
    if (another != another_running_) {
        another_running_ = another;
        relist();
    }
}

void OlderLogsPart::choose(std::vector<std::filesystem::path> extra_files) {
    take_from_service();
    extra_files_ = std::move(extra_files);
    relist();
}

void OlderLogsPart::refresh_listing() {
    take_from_service();
    if (listing_) relist();
}

void OlderLogsPart::relist() {
    const auto& config_folder = context_.config().config_folder.location;
    listing_ = list_older_logs(logs_folder_, extra_files_, config_folder, context_.clock().wall());
    carry_on_.reset();
    // The carry-on offer needs both a config folder and a sign-in; without either it stays empty
    // after the reset.
    if (config_folder && signed_in_) carry_on_ = carry_on_offer(*config_folder, signed_in_->server, signed_in_->user);
    // The first listing makes the lock check due at once.
    if (!next_lock_check_) next_lock_check_ = context_.clock().now();
}

void OlderLogsPart::upload(const command::UploadOlderLogs& request) {
    take_from_service();
    const ServiceConfig& config = context_.config();
    // Each refusal below is only a note, and no run is started.
    if (run_) return note("uploading older logs: one is under way already");
    if (!signed_in_) return note("uploading older logs: not signed in");
    if (!config.config_folder.location) return note(fmt::format("uploading older logs: {}", no_config_folder_text()));
    note(fmt::format("uploading older logs: {} picked{}", request.files.size(),
                            request.carry_on ? ", carrying on the one that stopped" : ""));
    BackfillRequest run_request{client_,
                                signed_in_->server,
                                Secret(signed_in_->token),
                                signed_in_->user,
                                config.processor,
                                *config.config_folder.location,
                                request.files,
                                request.carry_on,
                                visibility_word(request.visibility),
                                std::nullopt,
                                config.older_logs_interval,
                                config.older_logs_piece};
    run_ = std::make_unique<BackfillRun>(std::move(run_request), config.clock);
    // Collecting at once gives the status the new run's progress from this point.
    collect();
}

void OlderLogsPart::cancel() {
    if (!run_) return;
    run_->stop(false);
    note("uploading older logs: cancelled");
    // If the run has already stopped, this collect ends it here; otherwise a later step does.
    collect();
}

void OlderLogsPart::stop(bool signed_out) {
    if (run_) run_->stop(signed_out);
}

void OlderLogsPart::collect() {
    if (!run_) return;
    auto taken = run_->take_progress();
    for (const auto& text : taken.notes) note(text);
    progress_ = std::move(taken.progress);
    // progress_ outlives the run, so the status still shows the last run after run_ is reset.
    if (!is_running(progress_->status)) {
        run_->join();
        // The notes written between the last take and the end.
        for (const auto& text : run_->take_progress().notes) note(text);
        run_.reset();
        // A shown listing is made again after the run ends, which also refreshes the carry-on
        // offer.
        if (listing_) relist();
    }
}

OlderLogsStatus OlderLogsPart::status() const {
    OlderLogsStatus status;
    status.listed = listing_.has_value();
    if (listing_) status.listing = *listing_;
    status.season_start = season_start_;
    status.another_running = another_running_;
    status.carry_on = carry_on_;
    status.run = progress_;
    return status;
}

}  // namespace corvane
