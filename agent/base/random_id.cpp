/*
 * Makes random identifiers from libsodium's random bytes, written as lower-case hexadecimal.
 */
#include "agent/base/random_id.h"

#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <vector>

namespace corvane {

std::string random_uuid_v4() {
    std::array<unsigned char, 16> bytes{};
    // randombytes_buf works without sodium_init(): it reads the system's source.
    randombytes_buf(bytes.data(), bytes.size());
    // The high nibble of byte 6 becomes 4 and the top two bits of byte 8 become 10; the other 122
    // bits stay random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 split the 32 digits into groups of 8-4-4-4-12, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fmt::format("{:02x}", bytes[i]);
    }
    return text;
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    std::string text;
    text.reserve(bytes * 2);
    for (unsigned char byte : buffer) text += fmt::format("{:02x}", byte);
    return text;
}

}  // namespace corvane
