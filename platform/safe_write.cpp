/*
 * Writes a file whole under a temporary name beside the target, then renames it over the target,
 * removing the temporary on either failure. Temporary names join the process id and a counter for
 * the process, so no two writes share one.
 */
#include "platform/safe_write.h"

#include <fmt/format.h>

#include <atomic>
#include <system_error>

#include "agent/base/text.h"
#include "platform/process.h"

namespace corvane::platform {

namespace {

// Atomic, so that threads writing at once each take a distinct number.
std::atomic<std::uint64_t> write_counter{0};

std::filesystem::path with_suffix(const std::filesystem::path& target, std::string_view suffix) {
    std::filesystem::path result = target;
    result += utf8_path(suffix);
    return result;
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

std::filesystem::path safe_write_temporary(const std::filesystem::path& target, std::uint64_t number) {
    // For target "a.json", process 4321 and number 7: "a.json.4321-7.tmp".
    return with_suffix(target, fmt::format(".{}-{}.tmp", process_id(), number));
}

Status safe_write(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
    // A crash between writing and renaming leaves a leftover of an older naming; clear it.
    remove_quietly(with_suffix(target, ".tmp"));
    const auto temporary = safe_write_temporary(target, write_counter.fetch_add(1));
    // A reused process id could have left a file of this name behind.
    remove_quietly(temporary);

    if (auto written = write_new_file(temporary, bytes, access); !written) {
        remove_quietly(temporary);
        return fail_text(fmt::format("{}: {}", path_text(temporary), written.error().text));
    }
    if (auto renamed = rename_over(temporary, target); !renamed) {
        remove_quietly(temporary);
        return fail_text(fmt::format("{}: {}", path_text(target), renamed.error().text));
    }
    return {};
}

}  // namespace corvane::platform
