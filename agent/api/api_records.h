// The API server's answer records, as plain values.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace corvane
