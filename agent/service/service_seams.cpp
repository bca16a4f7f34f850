// Work that belongs to a part of the agent not written yet: the archive. Each
// entry point is called where the service's step and commands need it, and
// does nothing until its part fills it in.
#include "agent/service/service_impl.h"

namespace corvane {

// The archive of old logs.
void Service::Impl::apply_archive_setting() {}
void Service::Impl::stop_archive() {}

}  // namespace corvane
