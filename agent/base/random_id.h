// Random ids that name something to a peer without saying anything about it.
#pragma once

#include <string>

namespace corvane {

// A version 4 UUID in the 8-4-4-4-12 lower-case hexadecimal form, from the
// system's cryptographic random source.
std::string random_uuid_v4();

}  // namespace corvane
