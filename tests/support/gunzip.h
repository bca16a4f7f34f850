// Reads gzip back with zlib, a reader independent of the compressor under
// test; a body that isn't one whole member fails the test.
#pragma once

#include <string>

namespace corvane::testing {

std::string gunzip(const std::string &compressed);
// A whole gzip member made by zlib at the level given, for logs and archives
// a test puts in place.
std::string gzip_of(const std::string &bytes, int level = 9);

}  // namespace corvane::testing
