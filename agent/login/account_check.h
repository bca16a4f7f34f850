// The check of a kept sign-in with the server (at start, then every 15
// minutes), and what the service keeps of its answer. Runs on the caller's
// thread; every outcome is a value.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "agent/api/api_client.h"
#include "agent/config/credentials.h"

namespace corvane {

namespace check_outcome {
struct NothingKept {};
struct Confirmed {
    Credentials credentials;
    AgentMe me;
};
// The server no longer accepts the token.
struct Refused {
    Credentials credentials;
};
// The server couldn't say: the sign-in stands, unconfirmed.
struct NotChecked {
    Credentials credentials;
    ApiError error;
};
}  // namespace check_outcome

using CheckOutcome = std::variant<check_outcome::NothingKept, check_outcome::Confirmed, check_outcome::Refused,
                                  check_outcome::NotChecked, CredentialsError>;

// Loads the sign-in kept for the client's server and asks GET /v1/agent/me.
CheckOutcome check_kept_sign_in(const CredentialsFolder& folder, const ApiClient& client);

// The player's dashboard address, when the answer has one that is a web address.
std::optional<std::string> dashboard_address_of(const AgentMe& me);
// The season start, when the answer has one that is a real date written as 2026-08-18.
std::optional<std::string> season_start_of(const AgentMe& me);

}  // namespace corvane
