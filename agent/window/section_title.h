// A section's title: in the welcome the first four are numbered.
#pragma once

#include <string>

#include <fmt/format.h>

namespace corvane {

inline std::string section_title(const std::string& title, bool welcome, int number) {
    return welcome ? fmt::format("{}. {}", number, title) : title;
}

}  // namespace corvane
