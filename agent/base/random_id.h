// Random ids that name something to a peer without saying anything about it.
#pragma once

#include <cstddef>
#include <string>

namespace corvane {

// A version 4 UUID in the 8-4-4-4-12 lower-case hexadecimal form, from the
// system's cryptographic random source.
std::string random_uuid_v4();

// bytes random bytes from the same source, as lower-case hexadecimal (two
// digits a byte): a secret that may stand in an address.
std::string random_hex(std::size_t bytes);

}  // namespace corvane
