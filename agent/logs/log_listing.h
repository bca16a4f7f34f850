// The combat logs in a logs folder: files directly inside it whose names
// begin with "WoWCombatLog" and end with ".txt" (case as written).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "agent/base/clock.h"
#include "agent/base/result.h"
#include "platform/file_facts.h"

namespace corvane {

struct ListedLog {
    std::filesystem::path path;
    std::optional<WallTime> created;
    WallTime stamp;    // the later of creation and last write: the log's age counts from here
    WallTime written;  // the last write: a copy's creation is when it was copied, not when it was played
    std::uint64_t size = 0;
    platform::FileIdentity identity;
};

bool is_combat_log_name(const std::filesystem::path& file_name);

// Fails when the folder can't be listed; files that vanish meanwhile are left out.
Result<std::vector<ListedLog>> list_combat_logs(const std::filesystem::path& folder);

// The latest stamp among the folder's combat logs.
std::optional<WallTime> newest_stamp(const std::filesystem::path& folder);

}  // namespace corvane
