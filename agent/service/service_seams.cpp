// Work that belongs to a part of the agent not written yet: character data.
// Its entry point is called where the service's step and commands need it, and does nothing until
// its part fills it in.
#include "agent/service/service_impl.h"

namespace corvane {

// Character data.
void Service::Impl::mark_character_data_changed() {}

}  // namespace corvane
