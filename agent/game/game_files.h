// Finding and reading the game's own files. The game runs on Windows, where
// names don't care about case; copied onto a case-sensitive disk (the game
// under Wine), the same folder may be "AddOns" or "Addons". Children are
// therefore looked up without regard to ASCII case wherever the game itself
// doesn't care.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/base/result.h"

namespace corvane {

// The child of folder whose name equals name without regard to ASCII case:
// the exact spelling when it exists, else the first other spelling in name
// order; nothing when there is none or the folder can't be listed.
std::optional<std::filesystem::path> find_child_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view name);

// The child that stands for name: the one found as above, or folder/name as
// written when there is none yet (so that a new one gets the game's spelling).
std::filesystem::path child_ignoring_case(const std::filesystem::path& folder, std::string_view name);

inline constexpr std::uint64_t game_text_limit = 1048576;

// A small text file of the game's: at most game_text_limit bytes (a larger
// file is the error "too big"), decoded as UTF-8 with bad bytes replaced and
// a leading byte-order mark dropped. The error is the system's words.
Result<std::string> read_game_text(const std::filesystem::path& path);

}  // namespace corvane
