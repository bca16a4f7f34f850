// What one part of the service tells the others, carried by the service.
#include "agent/service/service_impl.h"

namespace corvane {

// Drops the note when no sink was set.
void Service::Impl::note(const std::string& text) const {
    if (config_.note_sink) config_.note_sink(text);
}

// The older-logs listing is refreshed only when the account changed; a repeat sign-in to the same
// account just brings the live upload in line.
void Service::Impl::signed_in(bool account_changed) {
    live_upload.bring_in_line();
    if (account_changed) older_logs.refresh_listing();
}

void Service::Impl::signed_out() {
    live_upload.stop();
    older_logs.stop(true);
}

// The upload is stopped first, so bring_in_line starts it again on the new folder once the addon
// has been re-checked there.
void Service::Impl::logs_folder_changed() {
    live_upload.stop();
    addon.refresh(clock().now());
    live_upload.bring_in_line();
    older_logs.refresh_listing();
}

void Service::Impl::logs_folder_touched(Instant now) {
    live_upload.touched(now);
    activity.touched();
}

// The live upload's log wins; the activity follower's is used only when the upload follows none.
std::optional<std::filesystem::path> Service::Impl::followed_log() const {
    if (auto followed = live_upload.followed_log()) return followed;
    return activity.followed_log();
}

}  // namespace corvane
