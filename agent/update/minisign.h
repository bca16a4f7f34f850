// The minisign formats and their check: a public-key file, a signature file,
// and the verification of a file's bytes against both. Only prehashed
// signatures (Ed25519 over the BLAKE2b-512 digest of the file) are accepted;
// legacy signatures over the raw bytes are refused when the file is read.
// The trusted comment is believed only once its own signature checks out.
// Pure functions on libsodium; usable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/result.h"

namespace corvane {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// Reads the text of a public-key file ("untrusted comment: ..." then the key
// line), or a bare key line. Errors never repeat the text.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// Reads the text of a .minisig file. Errors never repeat the text.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// Whether the signature was made by key over bytes, trusted comment included.
bool minisign_verifies(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view bytes);

// The value of the trusted comment's TAB-separated field beginning "file:".
std::optional<std::string> signed_file_name(const MinisignSignature& signature);

}  // namespace corvane
