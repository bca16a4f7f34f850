/*
 * Builds and checks upload passes. sign writes the claims as ordered JSON, base64url-encodes it,
 * and appends a dot and the base64url HMAC of that encoded text under the secret. check reverses
 * this: it checks the MAC over the encoded first part before decoding anything, then parses the
 * claims and checks their types, then refuses a pass whose expiry has come.
 */
#include "devserver/upload_pass.h"

#include <nlohmann/json.hpp>

#include "agent/base/base64url.h"
#include "devserver/crypto.h"

namespace corvane::devserver {

std::string PassSigner::sign(const PassClaims& claims) const {
    // ordered_json keeps sid, iat, exp in this order, so the signed text for a given set of claims
    // is always the same.
    const nlohmann::ordered_json body{
        {"sid", claims.session_id}, {"iat", claims.issued_at}, {"exp", claims.expires_at}};
    const std::string first = to_base64url(body.dump());
    return first + "." + to_base64url(hmac_sha256(secret_, first));
}

Result<PassClaims> PassSigner::check(std::string_view pass, std::int64_t now) const {
    // The base64url alphabet has no dot, so the first dot is where the claims end and the MAC
    // begins.
    const auto dot = pass.find('.');
    if (dot == std::string_view::npos) return fail_text("not an upload pass");
    const std::string_view first = pass.substr(0, dot);
    const auto mac = from_base64url(pass.substr(dot + 1));
    // The MAC is taken over the still-encoded claims, just as sign took it.
    if (!mac || !equal_in_constant_time(*mac, hmac_sha256(secret_, first))) {
        return fail_text("the upload pass isn't signed by this server");
    }
    const auto claims_text = from_base64url(first);
    if (!claims_text) return fail_text("not an upload pass");
    // With exceptions off, bad JSON gives a discarded value, which is_object then rejects.
    const auto claims = nlohmann::json::parse(*claims_text, nullptr, false);
    if (!claims.is_object() || !claims.contains("sid") || !claims["sid"].is_string() || !claims.contains("iat") ||
        !claims["iat"].is_number_integer() || !claims.contains("exp") || !claims["exp"].is_number_integer()) {
        return fail_text("not an upload pass");
    }
    PassClaims read{claims["sid"].get<std::string>(), claims["iat"].get<std::int64_t>(),
                    claims["exp"].get<std::int64_t>()};
    // Expiry is inclusive: with exp 1000 and now 1000, the pass has already run out.
    if (read.expires_at <= now) return fail_text("the upload pass has run out");
    return read;
}

}  // namespace corvane::devserver
