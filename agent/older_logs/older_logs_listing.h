// The listing of older logs the player may upload: the combat logs in the
// logs folder, in the archive folders inside it (Corvane's own and other
// tools'), and the files the player added, each with its date, size, where
// it was found and whether it can go up. Listing reads only folder entries,
// file details, uploads.json and backfilled.json; it never opens a log, so
// it is quick enough for the service's thread. It never fails: what can't be
// read shows in an entry's state, or counts as empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/base/clock.h"
#include "agent/logs/log_names.h"

namespace corvane {

enum class LogSource { LogsFolder, RaiderIoArchive, WarcraftLogsArchive, OwnArchive, Chosen };

enum class OlderLogStateKind { CanGo, UploadedLive, UploadedOlder, GameWriting, CopyListedAbove, NotACombatLog,
                               BakCopy, Unreadable };

struct OlderLogState {
    OlderLogStateKind kind = OlderLogStateKind::CanGo;
    std::filesystem::path copy_of;  // CopyListedAbove: the plain log listed
    std::string error;              // Unreadable: why
    bool operator==(const OlderLogState&) const = default;
};

struct OlderLog {
    std::filesystem::path path;
    std::string name;
    LogDate date;
    std::int64_t time = 0;
    std::uint64_t size = 0;
    LogSource source = LogSource::LogsFolder;
    OlderLogState state;
    bool operator==(const OlderLog&) const = default;

    bool can_go() const { return state.kind == OlderLogStateKind::CanGo; }
};

// "logs folder", "Corvane archive", ... for lines a person reads.
std::string source_text(LogSource source);
// The window's short label; empty for CanGo.
std::string state_label(const OlderLogState& state);

inline constexpr Duration game_writing_window = std::chrono::seconds(300);

std::vector<OlderLog> list_older_logs(const std::optional<std::filesystem::path>& logs_folder,
                                      const std::vector<std::filesystem::path>& extra_files,
                                      const std::optional<std::filesystem::path>& config_folder, WallTime now);

}  // namespace corvane
