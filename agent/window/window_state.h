// The settings window's own state, kept by the tray beside the window and
// cleared when it closes: the older logs the player added and ticked, the
// outcome of the last folder choice, the welcome flag and the pending
// request to scroll. Used on the event loop's thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/game/chosen_folder.h"
#include "agent/logs/visibility.h"
#include "agent/older_logs/older_logs_listing.h"
#include "agent/service/service_command.h"
#include "agent/window/view.h"

namespace corvane {

struct OlderLogsSelection {
    std::vector<std::filesystem::path> added;  // with "Choose logs…", in the order chosen
    std::map<std::filesystem::path, bool> ticks;  // the player's explicit ticks
    Visibility visibility = Visibility::Party;
    bool start_afresh = false;
    bool operator==(const OlderLogsSelection&) const = default;

    bool was_added(const std::filesystem::path& path) const;
    // The ticks as the list shows them: an explicit tick, else ticked when
    // added or when dated on or after the season's start ("2024-07-23").
    bool ticked(const OlderLog& log, const std::optional<std::string>& season_start) const;
    // The listed logs that are ticked, in listing order.
    std::vector<std::filesystem::path> ticked_paths(const std::vector<OlderLog>& listing,
                                                    const std::optional<std::string>& season_start) const;
    // Adds the files not added yet, each with an explicit tick.
    void add_chosen(const std::vector<std::filesystem::path>& files);
    // ListOlderLogs with every added file.
    command::ListOlderLogs list_command() const;
};

// The outcome of the player's last folder choice in the window.
struct PendingFolder {
    std::optional<Line> line;
    std::optional<std::filesystem::path> folder;  // the one the line belongs to
    bool operator==(const PendingFolder&) const = default;
};

// The outcome of a folder choice, with the logs folder in use when it was
// made: the line fixed at that moment and the folder it belongs to.
PendingFolder pending_folder_of(const ChosenFolder& chosen, const std::optional<std::filesystem::path>& in_use);

// Equal as paths, part by part: the kind of separator, doubled separators
// and a trailing one make no difference; letter case does.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// A listed log's id in messages: FNV-1a of its full path's bytes, 16 hex digits.
std::string older_log_id(const std::filesystem::path& path);

struct WindowState {
    OlderLogsSelection selection;
    std::optional<PendingFolder> pending_folder;
    bool welcome = false;
    std::optional<ScrollTo> scroll_to;
    bool confirming_sign_out = false;  // the account card asks before signing out
    bool operator==(const WindowState&) const = default;

    // A new request to bring this section into view: n one more than the last.
    void request_scroll(std::string section);
};

}  // namespace corvane
