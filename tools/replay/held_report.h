// The demo's line every few seconds: how much of a log the game wrote, beside
// how much of it the devserver's log processor holds, read from the
// devserver's data folder, where it keeps each uploaded file as it came
// (sessions/SESSION/NAME). Read on the caller's thread; a file that can't
// be read counts as nothing written or held.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::replay {

// "WoWCombatLog-121426_201500.txt: the game wrote 1.1 MB, the processor holds 1.1 MB"
std::string held_line(const std::filesystem::path& log, const std::filesystem::path& devserver_data);

}  // namespace corvane::replay
