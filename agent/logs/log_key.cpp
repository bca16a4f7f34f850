/*
 * Builds a log's key by packing the identity's two numbers and the creation time into a fixed
 * 32-byte block and hashing it; put_le fixes the byte order, so the same file gives the same key
 * on any machine, and key_text prints that key.
 */
#include "agent/logs/log_key.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "agent/base/fnv1a.h"

namespace corvane {

namespace {

void put_le(char* into, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) into[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::uint64_t log_key(const platform::FileIdentity& identity, WallTime created) {
    const std::int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(created.time_since_epoch()).count();
    std::array<char, 32> bytes{};
    put_le(bytes.data(), identity.volume);
    put_le(bytes.data() + 8, identity.index);
    // A 128-bit signed number: the upper half only repeats the sign.
    put_le(bytes.data() + 16, static_cast<std::uint64_t>(nanoseconds));
    // Sign extension: a time before 1970, such as -1 ns, fills these eight bytes with 0xFF, as a
    // 128-bit two's-complement value would.
    put_le(bytes.data() + 24, nanoseconds < 0 ? ~std::uint64_t{0} : 0);
    return fnv1a_64(std::string_view(bytes.data(), bytes.size()));
}

std::string key_text(std::uint64_t key) { return fmt::format("{:016x}", key); }

}  // namespace corvane
