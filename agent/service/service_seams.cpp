// Work that belongs to parts of the agent not written yet: the live upload,
// character data, the archive and the older-logs upload. Each entry point is
// called where the service's step and commands need it, and does nothing until
// its part fills it in.
#include "agent/service/service_impl.h"

namespace corvane {

// The live upload. While none runs, the activity follower keeps the activity
// facts current (service_activity.cpp).
void Service::Impl::bring_workers_in_line() {}
void Service::Impl::stop_live_upload() {}
bool Service::Impl::live_upload_runs() const { return false; }
void Service::Impl::step_running_live_upload(Instant) {}
bool Service::Impl::live_upload_sent_everything() const { return true; }

// Character data.
void Service::Impl::mark_character_data_changed() {}

// The archive of old logs.
void Service::Impl::apply_archive_setting() {}
void Service::Impl::stop_archive() {}

// The upload of older logs.
void Service::Impl::choose_older_logs(const std::vector<std::filesystem::path>&) {}
void Service::Impl::relist_older_logs() {}
void Service::Impl::upload_older_logs(const command::UploadOlderLogs&) {}
void Service::Impl::cancel_older_logs() {}
void Service::Impl::stop_older_logs() {}

}  // namespace corvane
