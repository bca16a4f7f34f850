// Ids and names from servers or state files go into a request's path as one
// segment, whatever characters they hold: everything but the unreserved
// characters is percent-encoded, so a plain name goes as it is.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

std::string path_segment(std::string_view text);

}  // namespace corvane
