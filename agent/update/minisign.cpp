/*
 * Parses minisign public-key and signature texts into fixed-size byte arrays and verifies a file
 * against them with libsodium. The file's bytes are hashed with BLAKE2b-512 and the digest is
 * checked against the Ed25519 signature. The signature bytes followed by the trusted comment are
 * then checked against the global signature, and both checks must pass.
 */
#include "agent/update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "agent/base/base64url.h"
#include "agent/base/text.h"

namespace corvane {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::string_view prehashed_algorithm = "ED";
constexpr std::string_view legacy_algorithm = "Ed";

void init_sodium_once() {
    // sodium_init is safe to call again and from several threads.
    [[maybe_unused]] static const int ready = sodium_init();
}

// Lines without their CR LF or LF ends; a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Trimming a trailing CR lets files with Windows line ends parse the same way.
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // When the text ends in a newline, the loop stops at empty text, so no empty last line is
        // added.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, std::string_view bytes) {
    // N bytes are copied without a length check. Each caller passes a slice whose length was
    // already fixed by the size checks before it.
    std::memcpy(target.data(), bytes.data(), N);
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
    auto lines = lines_of(file_text);
    // A bare key line is accepted as well, because the comment line is removed only when it is
    // present.
    if (!lines.empty() && lines.front().starts_with(untrusted_prefix)) lines.erase(lines.begin());
    if (lines.size() != 1) return fail_text("a public key is one key line, after an optional untrusted comment");
    const auto bytes = from_base64(trim(lines.front()));
    if (!bytes) return fail_text("the key line isn't base64");
    if (bytes->size() != 42) return fail_text("the key line isn't 42 bytes long");
    // The 42 bytes are a 2-byte "Ed" tag, an 8-byte key id and a 32-byte key, matching the slices
    // taken below.
    if (std::string_view(*bytes).substr(0, 2) != legacy_algorithm) return fail_text("the key isn't an Ed25519 key");
    MinisignPublicKey key;
    copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
    if (!is_valid_utf8(file_text)) return fail_text("not text");
    const auto lines = lines_of(file_text);
    if (lines.size() != 4) return fail_text("a signature file has four lines");
    if (!lines[0].starts_with(untrusted_prefix)) return fail_text("the first line isn't an untrusted comment");
    if (!lines[2].starts_with(trusted_prefix)) return fail_text("the third line isn't a trusted comment");

    const auto signature = from_base64(trim(lines[1]));
    // The 74 bytes are a 2-byte algorithm tag, an 8-byte key id and a 64-byte signature.
    if (!signature || signature->size() != 74) return fail_text("the signature line isn't 74 bytes of base64");
    const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
    if (algorithm == legacy_algorithm) {
        return fail_text("it is a legacy signature of the whole file, which isn't accepted: sign with a prehashed signature");
    }
    if (algorithm != prehashed_algorithm) return fail_text("the signature's algorithm isn't Ed25519 over BLAKE2b-512");
    const auto global = from_base64(trim(lines[3]));
    if (!global || global->size() != 64) return fail_text("the trusted comment's signature isn't 64 bytes of base64");

    MinisignSignature parsed;
    copy_into(parsed.key_id, std::string_view(*signature).substr(2, 8));
    copy_into(parsed.signature, std::string_view(*signature).substr(10, 64));
    parsed.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    copy_into(parsed.global_signature, *global);
    return parsed;
}

bool minisign_verifies(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view bytes) {
    init_sodium_once();
    // A signature made by a different key id is refused before any hashing.
    if (key.key_id != signature.key_id) return false;

    // The keyless BLAKE2b hash at its largest output size gives the 64-byte digest that a
    // prehashed signature signs.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0) {
        return false;
    }
    // The trusted comment is signed together with the file's signature.
    std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    global_message += signature.trusted_comment;
    return crypto_sign_verify_detached(signature.global_signature.data(),
                                       reinterpret_cast<const unsigned char*>(global_message.data()),
                                       global_message.size(), key.key.data()) == 0;
}

// For example, the trusted comment "a:1\tfile:setup.exe" gives "setup.exe". Without a "file:"
// field, the result is none.
std::optional<std::string> signed_file_name(const MinisignSignature& signature) {
    std::string_view rest = signature.trusted_comment;
    while (true) {
        const auto tab = rest.find('\t');
        const std::string_view field = rest.substr(0, tab);
        if (field.starts_with("file:")) return std::string(field.substr(5));
        if (tab == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(tab + 1);
    }
}

}  // namespace corvane
