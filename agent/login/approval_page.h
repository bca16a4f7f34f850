#pragma once

#include <functional>
#include <string>

#include "agent/base/result.h"

namespace corvane {

using OpenAddress = std::function<Status(const std::string& address)>;

// Opens the sign-in approval page with open, but only a web address
// (http or https, after trimming): anything else could start a program.
Status open_approval_page(const OpenAddress& open, const std::string& address);

}  // namespace corvane
