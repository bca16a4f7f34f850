// Signing out: tell the server to end the token, then delete the sign-in
// file whatever the server said, so the player is signed out here even when
// the server can't be reached. Runs on the caller's thread.
#pragma once

#include <string>
#include <variant>

#include "agent/api/api_client.h"
#include "agent/config/credentials.h"

namespace corvane {

namespace sign_out_outcome {
struct NothingKept {};
// The server ended the token, or had ended it already.
struct ServerTold {
    Credentials credentials;
};
// Signed out here; the token may still work on the server.
struct ServerNotTold {
    Credentials credentials;
    ApiError error;
};
}  // namespace sign_out_outcome

using SignOutOutcome =
    std::variant<sign_out_outcome::NothingKept, sign_out_outcome::ServerTold, sign_out_outcome::ServerNotTold>;

// The error is the sign-in file's: it couldn't be read, or couldn't be deleted.
Result<SignOutOutcome, CredentialsError> sign_out(const CredentialsFolder& folder, const ApiClient& client);

// What every front end says of a sign-out: "signed out (no sign-in was kept)",
// "signed out (was {})", or "signed out here (was {}), but the server couldn't
// be told: {}".
std::string sign_out_text(const SignOutOutcome& outcome);
// "couldn't sign out: {}"
std::string sign_out_failed_text(const CredentialsError& error);

}  // namespace corvane
