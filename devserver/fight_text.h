// The words the session page uses for keys and boss fights, in its picture
// and its tables alike: lengths as 29:05, results, and a key's time against
// its dungeon's timer. Plain functions; nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/log_summary.h"

namespace corvane::devserver {

// 29:05 (1:02:03 past an hour); empty for no length or a negative one.
std::string duration_text(const std::optional<std::int64_t>& ms);
std::string_view key_result_text(KeyRun::Result result);
std::string_view boss_result_text(BossFight::Result result);
// The timer of a dungeon's key, by the game's challenge mode id, for the
// dungeons this server knows.
std::optional<std::int64_t> key_timer_ms(std::string_view challenge_mode);
// The key's time against its timer: "in time, 0:55 to spare", "over time by
// 3:10", or "timer 30:00" while it runs or when it wasn't completed; empty
// where the timer isn't known.
std::string key_timer_text(const KeyRun& key);

}  // namespace corvane::devserver
