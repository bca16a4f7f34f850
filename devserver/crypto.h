// The few cryptographic pieces the devserver needs, on libsodium: random
// secrets, SHA-256 for keeping tokens hashed, HMAC-SHA-256 for signing upload
// passes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::devserver {

// Prepares libsodium; false when it can't be used.
bool init_crypto();

std::string random_bytes(size_t count);
// count random bytes as base64url: an unguessable token or code.
std::string random_token(size_t count);

std::string sha256_hex(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view message);

bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace corvane::devserver
