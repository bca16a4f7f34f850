// Byte sizes as people read them: "512 B", "1.5 KB", "12.3 MB", "2.25 GB"
// (powers of 1024).
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

std::string byte_size_text(std::uint64_t bytes);

}  // namespace corvane
