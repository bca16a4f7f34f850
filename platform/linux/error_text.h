// The Linux side's words for an errno value, as every error it returns says them.
#pragma once

#include <string>

namespace corvane::platform {

std::string error_text(int error_number);

}  // namespace corvane::platform
