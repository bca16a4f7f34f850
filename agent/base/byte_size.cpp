/*
 * Picks the largest unit the value reaches: 1023 prints "1023 B", 1536 prints "1.5 KB".
 */
#include "agent/base/byte_size.h"

#include <fmt/format.h>

namespace corvane {

std::string byte_size_text(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1048576) return fmt::format("{:.1f} KB", double(bytes) / 1024);
    if (bytes < 1073741824) return fmt::format("{:.1f} MB", double(bytes) / 1048576);
    return fmt::format("{:.2f} GB", double(bytes) / 1073741824);
}

}  // namespace corvane
