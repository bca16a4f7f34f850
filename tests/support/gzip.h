// gzip for tests that speak to the log processor as an agent would.
#pragma once

#include <string>
#include <string_view>

namespace corvane::testing {

// One gzip member holding bytes, at a zlib compression level.
std::string gzip(std::string_view bytes, int level = 1);

}  // namespace corvane::testing
