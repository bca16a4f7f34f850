// The older-logs upload's files in the ConfigFolder: backfill.json, the
// progress of the last run, so that a stopped run can be carried on even
// after a restart; backfilled.json, the logs that went up whole this way; and
// the carry-on offer read from the first. Both are pretty-printed JSON
// written whole through a temporary file; reading never trusts them: a file
// that is damaged, cut off or from another server or user is reported or
// ignored, and the player's logs are never touched because of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/base/result.h"

namespace corvane {

struct BackfillFileState {
    std::string path;
    std::string name;  // the name it is sent under in the session
    std::uint64_t acknowledged = 0;
    bool done = false;
    std::optional<std::uint64_t> size;
    bool operator==(const BackfillFileState&) const = default;
};

struct BackfillState {
    std::string server;
    std::string session;
    std::string processor;
    std::string visibility;
    std::optional<std::string> dashboard_url;
    bool finished = false;
    std::vector<BackfillFileState> files;
    std::vector<std::string> planned;
    std::optional<std::string> user;
    bool operator==(const BackfillState&) const = default;

    BackfillFileState* file(const std::string& path);
};

struct BackfilledLog {
    std::string path;
    std::uint64_t bytes = 0;
    std::optional<std::string> key;
    std::optional<std::string> user;
    bool operator==(const BackfilledLog&) const = default;

    // The same log: the same path, or the same size and key when both have one.
    bool same_file(const BackfilledLog& other) const;
};

inline constexpr std::size_t backfilled_limit = 5000;

std::filesystem::path backfill_state_path(const std::filesystem::path& config_folder);
std::filesystem::path backfilled_path(const std::filesystem::path& config_folder);
std::filesystem::path backfill_lock_path(const std::filesystem::path& config_folder);

// A missing file reads as nothing. Errors say what is wrong, not which file.
Result<std::optional<BackfillState>> read_backfill_state(const std::filesystem::path& path);
// Creates the folder when missing.
Status write_backfill_state(const std::filesystem::path& path, const BackfillState& state);

// A missing file has no entries; oldest first.
Result<std::vector<BackfilledLog>> read_backfilled(const std::filesystem::path& path);
Status write_backfilled(const std::filesystem::path& path, const std::vector<BackfilledLog>& logs);
// Drops the same user's entries for the same log, adds this one at the end
// and keeps the newest 5000.
void add_backfilled(std::vector<BackfilledLog>& logs, BackfilledLog log);

// What a stopped run left to carry on.
struct CarryOnOffer {
    std::string visibility;
    std::size_t done = 0;
    std::size_t to_go = 0;
    bool operator==(const CarryOnOffer&) const = default;
};

// Whether the kept progress may be carried on by this sign-in: read, not
// finished, the same server, and a user that is this one.
bool may_carry_on(const BackfillState& state, const std::string& server, const std::string& user);
// The planned paths (or, with none, the files) that aren't done yet.
std::vector<std::string> paths_to_go(const BackfillState& state);
std::optional<CarryOnOffer> carry_on_offer(const std::filesystem::path& config_folder, const std::string& server,
                                           const std::string& user);

}  // namespace corvane
