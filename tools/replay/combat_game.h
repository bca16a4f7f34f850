// The game side of a replay: the lines a retail client writes to its combat
// log with advanced logging on, while a party of five runs Mythic+ keys. The
// party, the mobs, the spells and the numbers come from a seeded generator,
// so one seed, start time and script always give the same bytes (the random
// numbers are drawn one statement at a time, never as arguments of one call,
// whose order C++ leaves open). Each line
// goes to a sink with the game time it was written at; the sink paces and
// writes them, and stops the game by answering false. Single-threaded; it
// never fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::replay {

// Game time: milliseconds since 1970 on the player's local clock.
using GameMs = std::int64_t;

// 12/14/2026 20:15:00.123-5: the stamp of a line, with the year and the UTC
// offset glued to the milliseconds ("+" left out).
std::string time_stamp(GameMs local, int utc_offset_hours);
// WoWCombatLog-121426_201500.txt: the name the game gives a log it starts then.
std::string log_file_name(GameMs local);
// The game time of a stamp written by time_stamp, when it is one.
std::optional<GameMs> parse_time_stamp(std::string_view stamp);

struct Dungeon;
struct Npc;

class CombatGame {
public:
    // Takes a line ending in its line break, and the game time it is written at.
    using Sink = std::function<bool(std::string_view line, GameMs at)>;

    struct Options {
        std::uint64_t seed = 1;
        GameMs start = 0;
        int utc_offset_hours = -5;
        int lines_per_second = 60;  // in combat
        bool crlf = false;
    };

    CombatGame(Options options, Sink sink);

    GameMs now() const { return now_; }
    // Everything below returns false once the sink has said stop.

    // The first lines of a new log: the COMBAT_LOG_VERSION header, then where the player is.
    bool log_start();
    // A whole key: into the dungeon, the timer starts, trash and bosses (one
    // of which wipes the party once), the timer ends, out again.
    bool key(std::uint64_t lines);
    // One boss fight where the player is.
    bool boss(std::uint64_t lines);
    // Combat against trash until more() says enough (asked before each line:
    // every combat line is one line of the log).
    bool combat(const std::function<bool()>& more);
    // Time passes with nothing written.
    void idle(GameMs ms) { now_ += ms; }

private:
    struct Unit {
        std::string guid;
        std::string name;
        std::string flags;
        std::int64_t max_hp = 0;
        std::int64_t hp = 0;
    };

    bool emit(std::string_view event_and_arguments);
    void tick();
    std::uint64_t roll(std::uint64_t below);
    bool chance(int percent) { return roll(100) < std::uint64_t(percent); }
    std::string creature_guid(int npc_id);
    void new_pack(bool boss, std::string_view boss_name = {});
    bool fight(std::uint64_t lines);
    enum class Pull { Kill, Wipe };
    bool boss_fight(const Npc& npc, std::uint64_t lines, int difficulty, Pull pull = Pull::Kill);
    bool combat_line();
    std::string advanced(const Unit& unit);
    bool combatant_info();

    Options options_;
    Sink sink_;
    std::mt19937_64 random_;
    GameMs now_;
    std::string line_;
    std::vector<Unit> party_;
    std::vector<Unit> mobs_;
    std::string death_;  // the UNIT_DIED line due next
    const Dungeon* dungeon_ = nullptr;
    std::uint64_t keys_ = 0;
    int instance_uid_ = 0;
};

}  // namespace corvane::replay
