/*
 * Records when a sending status shows a new log or more acknowledged bytes; ends_at gives the
 * moment that move stops counting as recent.
 */
#include "agent/app/upload_activity.h"

namespace corvane {

void UploadActivity::note(const ServiceStatus& status, Instant now) {
    const auto* sending = std::get_if<live_upload_status::Sending>(&status.live_upload);
    // Statuses other than sending leave the memory as it was.
    if (!sending) return;
    if (name_ && (*name_ != sending->log_name || sending->acknowledged > bytes_)) moved_at_ = now;
    name_ = sending->log_name;
    bytes_ = sending->acknowledged;
}

std::optional<Instant> UploadActivity::ends_at(Instant now) const {
    if (!recent(now)) return std::nullopt;
    return *moved_at_ + recent_activity_window;
}

}  // namespace corvane
