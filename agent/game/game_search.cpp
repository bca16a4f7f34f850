#include "agent/game/game_search.h"

#include <fmt/format.h>

#include "agent/logs/log_listing.h"

namespace corvane {

std::string SearchSource::text() const {
    switch (kind) {
        case Kind::Registry: return fmt::format("the Windows registry, HKLM\\{} {}", key, value_name);
        case Kind::UsualFolder: return "a usual install folder";
        case Kind::OtherDisk: return "a usual install folder on another disk";
    }
    return {};
}

// The search itself is not written yet: until it is, nothing is found and the
// player names the folder.
GameSearchResult search_this_system() { return GameNotFound{}; }

std::filesystem::path logs_folder_of(const FoundInstall& install) { return install.retail_folder / "Logs"; }

LogsFolderDescription describe_logs_folder(const std::filesystem::path& logs_folder,
                                           std::optional<SearchSource> found_by) {
    auto logs = list_combat_logs(logs_folder);
    return {logs_folder, std::move(found_by), !logs || logs->empty()};
}

}  // namespace corvane
