// Opening the sign-in's approval page in the browser: the operation a front
// end hands the agent, so the agent itself starts no process.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "agent/base/result.h"

namespace corvane {

using OpenAddress = std::function<Status(const std::string& address)>;

// After trimming, the text begins with http:// or https://, in any case.
bool is_web_address(std::string_view text);

// Opens the sign-in approval page with open, but only a web address
// (http or https, after trimming): anything else could start a program.
Status open_approval_page(const OpenAddress& open, const std::string& address);

}  // namespace corvane
