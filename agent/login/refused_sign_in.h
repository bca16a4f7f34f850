// What to make of a token the server refused (a 401 on a call that carried
// it): the sign-in file is read again first, because another process (the
// command-line agent) may have kept a newer sign-in meanwhile. Only a file
// that still holds the refused token is deleted. Runs on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "agent/config/credentials.h"

namespace corvane {

namespace refused_outcome {
// Another token is kept now: check that one.
struct NewerKept {};
// Signed out; problem says why the file couldn't be read or deleted, if so.
struct EndedOnSite {
    std::optional<std::string> problem;
};
}  // namespace refused_outcome

using RefusedOutcome = std::variant<refused_outcome::NewerKept, refused_outcome::EndedOnSite>;

RefusedOutcome settle_refused_sign_in(const CredentialsFolder& folder, const std::string& server,
                                      const std::string& refused_token);

}  // namespace corvane
