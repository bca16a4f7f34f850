// SHA-256 of a buffer, as lower-case hexadecimal: how the agent tells one
// content of a file from another without keeping the bytes.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

std::string sha256_hex(std::string_view bytes);

}  // namespace corvane
