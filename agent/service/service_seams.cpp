// Work that belongs to parts of the agent not written yet: character data
// and the archive. Each entry point is
// called where the service's step and commands need it, and does nothing until
// its part fills it in.
#include "agent/service/service_impl.h"

namespace corvane {

// Character data.
void Service::Impl::mark_character_data_changed() {}

// The archive of old logs.
void Service::Impl::apply_archive_setting() {}
void Service::Impl::stop_archive() {}

}  // namespace corvane
