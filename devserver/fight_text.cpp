/*
 * Turns lengths, results and a key's time against its timer into the words the session page shows.
 */
#include "devserver/fight_text.h"

#include <fmt/format.h>

#include <map>

namespace corvane::devserver {

std::string duration_text(const std::optional<std::int64_t>& ms) {
    if (!ms || *ms < 0) return "";
    const std::int64_t seconds = *ms / 1000;
    // Milliseconds are cut to whole seconds: 1745000 gives "29:05", 3723000 gives "1:02:03".
    if (seconds >= 3600) return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::string_view key_result_text(KeyRun::Result result) {
    switch (result) {
        case KeyRun::Result::Running:
            return "under way";
        case KeyRun::Result::Completed:
            return "completed";
        case KeyRun::Result::NotCompleted:
            return "not completed";
        case KeyRun::Result::Abandoned:
            return "abandoned";
    }
    // Reached only for a value outside the enum's members, which gets an empty text.
    return "";
}

std::string_view boss_result_text(BossFight::Result result) {
    switch (result) {
        case BossFight::Result::Running:
            return "under way";
        case BossFight::Result::Killed:
            return "killed";
        case BossFight::Result::Wiped:
            return "wipe";
    }
    // Reached only for a value outside the enum's members, which gets an empty text.
    return "";
}

std::optional<std::int64_t> key_timer_ms(std::string_view challenge_mode) {
    // The season's dungeons the replay tool plays, and the timers the game gives them.
    static const std::map<std::string_view, std::int64_t> timers{
        {"499", (32 * 60 + 30) * 1000},  // Priory of the Sacred Flame
        {"503", 30 * 60 * 1000},         // Ara-Kara, City of Echoes
        {"505", 35 * 60 * 1000},         // The Dawnbreaker
        {"506", 33 * 60 * 1000},         // Cinderbrew Meadery
    };
    // An unknown challenge mode has no timer, so key_timer_text gives an empty text.
    const auto found = timers.find(challenge_mode);
    if (found == timers.end()) return std::nullopt;
    return found->second;
}

std::string key_timer_text(const KeyRun& key) {
    const auto timer = key_timer_ms(key.challenge_mode);
    if (!timer) return "";
    // A key still running, not completed, or without a duration shows only its timer.
    if (key.result != KeyRun::Result::Completed || !key.duration_ms) return "timer " + duration_text(timer);
    // Finishing exactly on the timer counts as in time: a 1800000 ms timer and a 1745000 ms run
    // give "in time, 0:55 to spare".
    if (*key.duration_ms <= *timer) return "in time, " + duration_text(*timer - *key.duration_ms) + " to spare";
    return "over time by " + duration_text(*key.duration_ms - *timer);
}

}  // namespace corvane::devserver
