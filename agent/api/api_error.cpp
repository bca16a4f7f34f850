/*
 * Builds the sentence for whichever fields the kind fills: Unreachable's detail as it is,
 * NotSignedIn with the server and the login command, Refused as url, status and message.
 */
#include "agent/api/api_error.h"

#include <fmt/format.h>

namespace corvane {

std::string ApiError::text() const {
    switch (kind) {
        case Kind::Unreachable: return detail;
        case Kind::NotSignedIn: return fmt::format("not signed in to {}: run corvane-agent login", detail);
        case Kind::Refused: return fmt::format("{}: {} {}", url, status, message);
    }
    // Reached only for a kind outside the enum.
    return detail;
}

}  // namespace corvane
