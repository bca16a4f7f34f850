// Upload passes: bearer tokens for a session's log processor that the
// devserver signs itself, so the processor side can check them without the
// database. A pass is "{claims}.{mac}": base64url of a JSON object with the
// session id ("sid"), "iat" and "exp" (seconds since 1970), then base64url
// of its HMAC-SHA-256 under the data folder's secret.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "agent/base/result.h"

namespace corvane::devserver {

struct PassClaims {
    std::string session_id;
    std::int64_t issued_at = 0;   // seconds since 1970
    std::int64_t expires_at = 0;  // seconds since 1970
};

class PassSigner {
public:
    explicit PassSigner(std::string secret) : secret_(std::move(secret)) {}

    std::string sign(const PassClaims& claims) const;
    // The claims of a pass signed here that hasn't run out at now (seconds since 1970).
    Result<PassClaims> check(std::string_view pass, std::int64_t now) const;

private:
    std::string secret_;
};

}  // namespace corvane::devserver
