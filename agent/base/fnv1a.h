// The 64-bit FNV-1a hash with the standard offset basis and prime.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

inline constexpr std::uint64_t fnv1a_offset_basis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv1a_prime = 0x100000001b3ULL;

constexpr std::uint64_t fnv1a_64(std::string_view bytes, std::uint64_t hash = fnv1a_offset_basis) {
    for (const char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= fnv1a_prime;
    }
    return hash;
}

}  // namespace corvane
