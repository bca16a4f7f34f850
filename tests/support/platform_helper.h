// The platform contract tests' second process (tests/platform/platform_helper.cpp).
#pragma once

#include <string>

namespace corvane::testing {

inline const std::string platform_helper_path = CORVANE_PLATFORM_HELPER_PATH;

}  // namespace corvane::testing
