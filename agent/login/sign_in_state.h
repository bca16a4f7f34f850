// Where the sign-in stands. The service keeps one SignInState and changes it
// only inside its step and its commands.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "agent/api/api_records.h"
#include "agent/base/clock.h"
#include "agent/config/credentials.h"

namespace corvane {

// Why the player is signed out, as the tray shows it.
struct SignOutReason {
    enum class Kind { Denied, Expired, EndedOnSite, Message };
    Kind kind;
    std::string message;  // Message only

    static SignOutReason with_message(std::string text) { return {Kind::Message, std::move(text)}; }
    // "Sign-in denied", "Sign-in expired. Try again", ...
    std::string text() const;
    bool operator==(const SignOutReason&) const = default;
};

namespace sign_in {

// A sign-in file exists and hasn't been confirmed with the server yet.
struct Checking {
    bool operator==(const Checking&) const = default;
};

struct SigningIn {
    LoginStarted started;
    Instant expires_at;
    Duration interval;
    std::optional<std::string> open_error;  // why the approval page didn't open
};

struct SignedInAs {
    Credentials credentials;
    bool confirmed = false;  // by the server since the credentials were loaded
};

struct SignedOut {
    std::optional<SignOutReason> reason;
};

}  // namespace sign_in

using SignInState = std::variant<sign_in::Checking, sign_in::SigningIn, sign_in::SignedInAs, sign_in::SignedOut>;

}  // namespace corvane
