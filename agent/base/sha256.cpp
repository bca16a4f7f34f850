/*
 * Hashes bytes with libsodium's SHA-256 into 64 hex digits.
 */
#include "agent/base/sha256.h"

#include <sodium.h>

namespace corvane {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The extra byte takes the NUL that sodium_bin2hex writes, and pop_back drops it.
    std::string hex(crypto_hash_sha256_BYTES * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
    hex.pop_back();
    return hex;
}

}  // namespace corvane
