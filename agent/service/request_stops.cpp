#include "agent/service/request_stops.h"

namespace corvane {

bool RequestStops::cuts_short(const ServiceCommand& command) {
    if (const auto* uploading = std::get_if<command::SetUploading>(&command)) return !uploading->on;
    return std::holds_alternative<command::SignOut>(command) || std::holds_alternative<command::Quit>(command);
}

void RequestStops::sending(const ServiceCommand& command) {
    if (cuts_short(command)) ++sent_;
}

void RequestStops::taken(const ServiceCommand& command) {
    // A command queued without being counted (straight onto the channel) leaves the counts as they are.
    if (cuts_short(command) && taken_.load() < sent_.load()) ++taken_;
}

}  // namespace corvane
