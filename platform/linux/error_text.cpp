/*
 * Turns an errno value into the C library's message for it through the generic error category.
 */
#include "platform/linux/error_text.h"

#include <system_error>

namespace corvane::platform {

std::string error_text(int error_number) { return std::generic_category().message(error_number); }

}  // namespace corvane::platform
