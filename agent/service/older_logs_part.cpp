#include "agent/service/older_logs_part.h"

#include <fmt/format.h>

#include "agent/logs/visibility.h"

namespace corvane {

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

OlderLogsPart::OlderLogsPart(Setup setup)
    : setup_(std::move(setup)), client_(setup_.server, backfill_request_limit, setup_.is_tray) {}

OlderLogsPart::~OlderLogsPart() = default;

std::optional<Instant> OlderLogsPart::due() const {
    if (run_) return setup_.clock->now() + run_poll;
    return next_lock_check_;
}

void OlderLogsPart::step(Instant now) {
    if (run_) {
        collect();
        return;
    }
    if (!listing_ || !setup_.config_folder.location || (next_lock_check_ && *next_lock_check_ > now)) return;
    next_lock_check_ = now + lock_check;
    const bool another = another_backfill_runs(*setup_.config_folder.location);
    if (another != another_running_) {
        another_running_ = another;
        relist();
    }
}

void OlderLogsPart::choose(std::vector<std::filesystem::path> extra_files) {
    extra_files_ = std::move(extra_files);
    relist();
}

void OlderLogsPart::relist() {
    listing_ = list_older_logs(logs_folder_, extra_files_, setup_.config_folder.location, setup_.clock->wall());
    carry_on_.reset();
    if (setup_.config_folder.location && signed_in_) {
        carry_on_ = carry_on_offer(*setup_.config_folder.location, signed_in_->server, signed_in_->user);
    }
    if (!next_lock_check_) next_lock_check_ = setup_.clock->now();
}

void OlderLogsPart::upload(const command::UploadOlderLogs& request) {
    if (run_) return setup_.note("uploading older logs: one is under way already");
    if (!signed_in_) return setup_.note("uploading older logs: not signed in");
    if (!setup_.config_folder.location) return setup_.note(fmt::format("uploading older logs: {}", no_config_folder_text()));
    setup_.note(fmt::format("uploading older logs: {} picked{}", request.files.size(),
                            request.carry_on ? ", carrying on the one that stopped" : ""));
    BackfillRequest run_request{client_,
                                signed_in_->server,
                                Secret(signed_in_->token),
                                signed_in_->user,
                                setup_.processor_override,
                                *setup_.config_folder.location,
                                request.files,
                                request.carry_on,
                                visibility_word(request.visibility),
                                std::nullopt,
                                setup_.recent_window,
                                setup_.piece_size};
    run_ = std::make_unique<BackfillRun>(std::move(run_request), setup_.clock);
    collect();
}

void OlderLogsPart::cancel() {
    if (!run_) return;
    run_->stop(false);
    setup_.note("uploading older logs: cancelled");
    collect();
}

void OlderLogsPart::stop(bool signed_out) {
    if (run_) run_->stop(signed_out);
}

void OlderLogsPart::collect() {
    if (!run_) return;
    auto taken = run_->take_progress();
    for (const auto& note : taken.notes) setup_.note(note);
    progress_ = std::move(taken.progress);
    if (!is_running(progress_->status)) {
        run_->join();
        // The notes written between the last take and the end.
        for (const auto& note : run_->take_progress().notes) setup_.note(note);
        run_.reset();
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
