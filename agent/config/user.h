// Whom a sign-in belongs to, and the shape its token must have: the API client
// reads both from the server's answers, the sign-in file keeps both, so they
// sit here, below the two.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

struct User {
    std::string id;
    std::string display_name;
    bool operator==(const User&) const = default;
};

// A token goes into a header of every call that carries it: one word of
// visible ASCII.
bool is_bearer_token(std::string_view text);

}  // namespace corvane
