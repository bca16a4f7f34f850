/*
 * Reads and writes JSON state files on top of read_whole_file, parse_json and safe_write. Reading
 * turns a missing file into an empty optional and passes error texts on unchanged. Writing first
 * makes any missing parent folders for the owner alone, then hands the serialized text to
 * safe_write.
 */
#include "platform/json_file.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent/base/text.h"
#include "platform/files.h"
#include "platform/safe_write.h"

namespace corvane::platform {

Result<std::optional<Json>> read_json_file(const std::filesystem::path& path) {
    auto content = read_whole_file(path);
    if (!content) return fail_text(content.error().text);
    if (!content.value()) return std::optional<Json>{};
    auto parsed = parse_json(**content);
    if (!parsed) return fail_text(parsed.error().text);
    return std::optional<Json>(std::move(parsed.value()));
}

Status write_json_file(const std::filesystem::path& path, const Json& value) {
    // The agent's state sits beside the sign-in: a folder it makes is the owner's alone.
    if (auto created = create_owner_only_folders(path.parent_path()); !created) {
        // Only this error gets a path, the folder's, since the caller can't tell which folder
        // failed.
        return fail_text(fmt::format("{}: {}", path_text(path.parent_path()), created.error().text));
    }
    return safe_write(path, json_file_text(value));
}

}  // namespace corvane::platform
