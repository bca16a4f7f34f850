#include "agent/game/game_files.h"

#include <system_error>

#include "agent/base/text.h"
#include "platform/file_facts.h"
#include "platform/files.h"

namespace corvane {

std::optional<std::filesystem::path> find_child_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view name) {
    // The name as the disk spells it, even where the disk ignores case and the
    // asked-for spelling would open it too (Windows): the same folder must
    // always come back as the same path.
    std::error_code error;
    const std::string wanted = to_lower_ascii(name);
    std::optional<std::filesystem::path> found;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto child = entries->path();
        const auto child_name = path_utf8(child.filename());
        if (!child_name || to_lower_ascii(*child_name) != wanted) continue;
        if (*child_name == name) return child;
        // Listing order is the file system's; the name order makes the choice stable.
        if (!found || child.filename() < found->filename()) found = child;
    }
    if (error) {
        // A folder that can't be listed may still let its children be reached by name.
        std::error_code unreachable;
        if (std::filesystem::exists(folder / utf8_path(name), unreachable)) return folder / utf8_path(name);
        return std::nullopt;
    }
    return found;
}

std::filesystem::path child_ignoring_case(const std::filesystem::path& folder, std::string_view name) {
    if (auto found = find_child_ignoring_case(folder, name)) return *found;
    return folder / utf8_path(name);
}

Result<std::string> read_game_text(const std::filesystem::path& path) {
    auto facts = platform::file_facts(path);
    // The system's sentence for a missing file is its own; this one says it as Corvane does.
    if (!facts) return fail_text(facts.error().gone() ? "it isn't there" : facts.error().text);
    if (facts->size > game_text_limit) return fail_text("too big");
    auto content = platform::read_whole_file(path);
    if (!content) return fail(content.error());
    if (!content->has_value()) return fail_text("it went away while being read");
    std::string text = std::move(**content);
    // The file may have grown since it was measured.
    if (text.size() > game_text_limit) return fail_text("too big");
    std::string_view bytes = text;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return lossy_utf8(bytes);
}

}  // namespace corvane
