/*
 * Chooses the logs folder. A saved path wins without any search; otherwise the finder runs once
 * and the first found install supplies the folder. An empty finder or a not-found result gives
 * none.
 */
#include "agent/game/logs_folder.h"

#include <fmt/format.h>

namespace corvane {

std::optional<LogsFolderDescription> discover_logs_folder(const std::optional<std::filesystem::path>& saved,
                                                          const FindGameFolder& find) {
    if (saved) return describe_logs_folder(*saved, std::nullopt);
    if (!find) return std::nullopt;
    const GameSearchResult result = find();
    if (const auto* found = std::get_if<GameFound>(&result)) {
        return describe_logs_folder(logs_folder_of(found->first), found->first.source);
    }
    return std::nullopt;
}

std::string how_found(const LogsFolderDescription& description) {
    if (!description.found_by) return "saved";
    return fmt::format("found: {}", description.found_by->text());
}

}  // namespace corvane
