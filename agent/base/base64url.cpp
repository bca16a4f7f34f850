/*
 * Wraps libsodium's base64 codec: one encoder for unpadded base64url, and one decoder shared by
 * both variants that rejects any text libsodium stops short of.
 */
#include "agent/base/base64url.h"

#include <sodium.h>

namespace corvane {

namespace {

constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::optional<std::string> decode(std::string_view text, int form) {
    // Every 4 characters give at most 3 bytes, and the extra byte covers a partial last group: 6
    // characters get room for 5 bytes, enough for the 4 they decode to.
    std::string bytes(text.size() * 3 / 4 + 1, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, form) != 0 ||
        end != text.data() + text.size()) {
        // Also reached when libsodium stops before the end, since no characters are ignored and
        // trailing ones would otherwise be dropped silently.
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace

std::string to_base64url(std::string_view bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    // The encoded length counts the terminating NUL, which this strips.
    text.resize(text.find('\0'));
    return text;
}

std::optional<std::string> from_base64url(std::string_view text) { return decode(text, variant); }

std::optional<std::string> from_base64(std::string_view text) { return decode(text, sodium_base64_VARIANT_ORIGINAL); }

}  // namespace corvane
