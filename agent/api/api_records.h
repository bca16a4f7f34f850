// The API server's answer records, as plain values. Keys the server sends
// beyond these are ignored; optional fields may be missing or null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "agent/base/clock.h"
#include "agent/config/user.h"

namespace corvane {

// The answer to starting a device-code sign-in.
struct LoginStarted {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    std::uint64_t expires_in = 0;  // seconds
    std::uint64_t interval = 0;    // seconds
    bool operator==(const LoginStarted&) const = default;
};

// The sign-in was approved: the token and whom it belongs to.
struct SignedIn {
    std::string token;
    User user;
    std::string device_name;
    bool operator==(const SignedIn&) const = default;
};

struct AgentMe {
    User user;
    std::string device_name;
    std::string created_at;
    std::string last_used_at;
    std::optional<std::string> dashboard_url;
    std::optional<std::string> season_start;  // a date written as 2026-08-18
    bool operator==(const AgentMe&) const = default;
};

struct AgentSession {
    std::string session_id;
    bool resumed = false;
    std::string processor_url;
    std::string pass;
    std::string pass_expires_at;
    bool operator==(const AgentSession&) const = default;
};

struct BackfillSession {
    std::string session_id;
    std::string processor_url;
    std::string pass;
    std::string pass_expires_at;
    std::string visibility;
    std::string dashboard_url;
    bool operator==(const BackfillSession&) const = default;
};

struct UploadPass {
    std::string session_id;
    std::string pass;
    std::string pass_expires_at;
    bool operator==(const UploadPass&) const = default;
};

struct CharacterDataStored {
    std::string file_id;
    std::string sha256;
    std::uint64_t size = 0;  // bytes
    std::string received_at;
    bool operator==(const CharacterDataStored&) const = default;
};

// What a poll of the device code can answer, besides an ApiError.
namespace token_poll {
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct SlowDown {
    bool operator==(const SlowDown&) const = default;
};
struct AccessDenied {
    bool operator==(const AccessDenied&) const = default;
};
struct ExpiredToken {
    bool operator==(const ExpiredToken&) const = default;
};
// 429: the wait from Retry-After, already bounded to 1 to 600 s.
struct TooManyRequests {
    Duration wait;
    bool operator==(const TooManyRequests&) const = default;
};
}  // namespace token_poll

using TokenPoll = std::variant<SignedIn, token_poll::Pending, token_poll::SlowDown, token_poll::AccessDenied,
                               token_poll::ExpiredToken, token_poll::TooManyRequests>;

// 429 on character data: the wait from Retry-After, bounded to 1 to 3600 s.
struct TooManyUploads {
    Duration wait;
    bool operator==(const TooManyUploads&) const = default;
};

using CharacterDataAnswer = std::variant<CharacterDataStored, TooManyUploads>;

}  // namespace corvane
