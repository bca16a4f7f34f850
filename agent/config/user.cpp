/*
 * Accepts a non-empty token made only of bytes 0x21 through 0x7E: no spaces, control bytes or
 * non-ASCII.
 */
#include "agent/config/user.h"

#include <algorithm>

namespace corvane {

bool is_bearer_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
}

}  // namespace corvane
