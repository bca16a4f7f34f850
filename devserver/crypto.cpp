/*
 * Thin wrappers on libsodium, and init_crypto must succeed before the others are used. The results
 * come back as std::string holding raw bytes, except sha256_hex, which gives lowercase hex.
 */
#include "devserver/crypto.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "agent/base/base64url.h"

namespace corvane::devserver {

// sodium_init returns 1 when libsodium is already initialised, so >= 0 takes that as success too.
bool init_crypto() { return sodium_init() >= 0; }

std::string random_bytes(size_t count) {
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

std::string random_token(size_t count) { return to_base64url(random_bytes(count)); }

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // One extra byte holds the NUL that sodium_bin2hex writes, and pop_back drops it: 32 digest
    // bytes give 64 hex characters.
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
    // Lengths are compared first, so only the contents of equal-length inputs are compared in
    // constant time.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace corvane::devserver
