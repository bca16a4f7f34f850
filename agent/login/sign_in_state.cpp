/*
 * Turns a sign-out reason into the tray's text. Only Message uses its message field, after the
 * "Couldn't sign in" prefix.
 */
#include "agent/login/sign_in_state.h"

#include <fmt/format.h>

namespace corvane {

std::string SignOutReason::text() const {
    switch (kind) {
        case Kind::Denied: return "Sign-in denied";
        case Kind::Expired: return "Sign-in expired. Try again";
        case Kind::EndedOnSite: return "Signed out on the site. Sign in again";
        case Kind::Message: return fmt::format("Couldn't sign in: {}", message);
    }
    return message;
}

}  // namespace corvane
