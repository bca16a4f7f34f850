// Work that belongs to parts of the agent not written yet: the archive and
// the older-logs upload. Each entry point is
// called where the service's step and commands need it, and does nothing until
// its part fills it in.
#include "agent/service/service_impl.h"

namespace corvane {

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
