/*
 * Turns a search's source into readable text, picks the Logs folder of a found install, and runs
 * the place-by-place trial that gathers installs. PlaceTrial keeps its tried list, found installs
 * and canonical-path sets across calls to try_places, so an install reached again through a later
 * list or another path is not found twice. result() then reports the first install found as the
 * one to use and the rest as others. When none is found, it reports the game folders tried and
 * those that exist without a retail folder.
 */
#include "agent/game/game_search.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/base/text.h"
#include "agent/game/folder_checks.h"
#include "agent/game/game_files.h"
#include "agent/game/wine_search.h"
#include "agent/logs/log_listing.h"

namespace corvane {

std::string SearchSource::text() const {
    // An empty prefix means a search outside Wine, so these texts name no prefix.
    if (prefix.empty()) {
        switch (kind) {
            case Kind::Registry: return fmt::format("the Windows registry, HKLM\\{} {}", key, value_name);
            case Kind::UsualFolder: return "a usual install folder";
            case Kind::OtherDisk: return "a usual install folder on another disk";
        }
        return {};
    }
    // E.g. prefix "p" with found_in "a bottle" gives "p (a bottle)"; with no found_in, just "p".
    const std::string named = found_in.empty() ? prefix : fmt::format("{} ({})", prefix, found_in);
    switch (kind) {
        case Kind::Registry: return fmt::format("the Wine registry of {}, HKLM\\{} {}", named, key, value_name);
        case Kind::UsualFolder: return fmt::format("a usual install folder in the Wine prefix {}", named);
        case Kind::OtherDisk: return fmt::format("a usual install folder on another disk of the Wine prefix {}", named);
    }
    return {};
}

GameSearchResult search_this_system(const platform::EnvLookup& env) {
    return search_wine_prefixes(find_wine_prefixes(env));
}

std::filesystem::path logs_folder_of(const FoundInstall& install) {
    return child_ignoring_case(install.retail_folder, "Logs");
}

LogsFolderDescription describe_logs_folder(const std::filesystem::path& logs_folder,
                                           std::optional<SearchSource> found_by) {
    auto logs = list_combat_logs(logs_folder);
    return {logs_folder, std::move(found_by), !logs || logs->empty()};
}

bool is_flavor_folder(std::string_view lower_name) {
    // At least three characters, so "_" and "__" don't count while "_retail_" does.
    return lower_name.size() >= 3 && lower_name.front() == '_' && lower_name.back() == '_';
}

void PlaceTrial::try_places(const std::vector<PlaceToTry>& places) {
    // The first pass keeps the first place for each retail folder by exact path comparison;
    // duplicates that differ only in form are caught later by canonical path.
    std::vector<const PlaceToTry*> unrepeated;
    for (const auto& place : places) {
        const bool repeated = std::any_of(unrepeated.begin(), unrepeated.end(), [&](const PlaceToTry* earlier) {
            return earlier->retail_folder == place.retail_folder;
        });
        if (!repeated) unrepeated.push_back(&place);
    }
    for (const PlaceToTry* place : unrepeated) {
        // tried_ holds each game folder once, in first-seen order, even when several places share
        // it.
        if (std::find(tried_.begin(), tried_.end(), place->game_folder) == tried_.end()) {
            tried_.push_back(place->game_folder);
        }
        if (checks_.exists(place->retail_folder)) {
            // A second route to the same install by canonical path is skipped, so the first source
            // that reached it stays.
            if (!found_canonical_.insert(checks_.canonical(place->retail_folder)).second) continue;
            const auto logs = checks_.child(place->retail_folder, "Logs");
            const bool logs_exists = checks_.exists(logs);
            found_.push_back({place->source, place->game_folder, place->retail_folder, logs_exists,
                              logs_exists && checks_.has_combat_logs(logs)});
        } else if (checks_.exists(place->game_folder)) {
            if (without_retail_canonical_.insert(checks_.canonical(place->game_folder)).second) {
                without_retail_.push_back(place->game_folder);
            }
        }
    }
}

GameSearchResult PlaceTrial::result() const {
    if (found_.empty()) return GameNotFound{tried_, without_retail_};
    // The first install found in trial order is the chosen one; any later ones are kept as others.
    return GameFound{found_.front(), std::vector<FoundInstall>(found_.begin() + 1, found_.end())};
}

}  // namespace corvane
