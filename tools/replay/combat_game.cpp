/*
 * Generates a combat log from one seeded mt19937_64: the constructor draws the party and then a
 * dungeon, and log_start, key, boss and combat build lines that all pass through emit, which
 * stamps them with now_ and hands them to the sink. combat_line is where the fight happens: it
 * changes the hit points in party_ and mobs_ and queues a UNIT_DIED line in death_, which the next
 * call writes before anything else. new_pack replaces mobs_ and bumps instance_uid_, which
 * creature_guid folds into every mob's guid. A false from the sink is passed straight back up
 * through every caller, each of which stops at once.
 */
#include "tools/replay/combat_game.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace corvane::replay {

struct Npc {
    int id;
    std::string_view name;
};

// x and y are the point that advanced offsets unit positions from, and the centre of the bounds
// that key writes in MAP_CHANGE.
struct Dungeon {
    int instance;
    int challenge_mode;
    int ui_map;
    std::string_view zone;
    std::string_view map;
    std::array<Npc, 3> bosses;  // the encounter id stands in the id
    std::array<Npc, 4> trash;
    double x, y;
};

namespace {

// key walks these in order, one per call, while the constructor picks one at random for boss and
// combat.
constexpr std::array<Dungeon, 4> dungeons{{
    {2660,
     503,
     2357,
     "Ara-Kara, City of Echoes",
     "Ara-Kara, City of Echoes",
     {{{2926, "Avanoxx"}, {2906, "Anub'zekt"}, {2901, "Ki'katal the Harvester"}}},
     {{{216293, "Trilling Attendant"}, {217531, "Ixin"}, {216338, "Hulking Bloodguard"}, {218324, "Nakt"}}},
     -1398.4,
     3512.9},
    {2661,
     506,
     2335,
     "Cinderbrew Meadery",
     "Cinderbrew Meadery",
     {{{2900, "Brew Master Aldryr"}, {2929, "I'pa"}, {2931, "Benk Buzzbee"}}},
     {{{210269, "Hired Muscle"},
       {214920, "Tasting Room Attendant"},
       {218865, "Bee-Stung Brewer"},
       {222964, "Flavor Scientist"}}},
     2620.4,
     -4892.4},
    {2662,
     505,
     2359,
     "The Dawnbreaker",
     "The Dawnbreaker",
     {{{2837, "Speaker Shadowcrown"}, {2838, "Anub'ikkaj"}, {2839, "Rasha'nan"}}},
     {{{211261, "Ascendant Vis'coxria"},
       {213892, "Nightfall Shadowmage"},
       {214761, "Nightfall Ritualist"},
       {210966, "Sureki Webmage"}}},
     -2451.1,
     -1790.5},
    {2649,
     499,
     2308,
     "Priory of the Sacred Flame",
     "Priory of the Sacred Flame",
     {{{2847, "Captain Dailcry"}, {2835, "Baron Braunpyke"}, {2848, "Prioress Murrpray"}}},
     {{{206696, "Arathi Knight"},
       {206697, "Devout Priest"},
       {206698, "Fanatical Conjuror"},
       {211289, "Taener Duelmal"}}},
     1356.2,
     -2270.8},
}};

// area chooses the AOE or ST tag at the end of damage lines; school is written both in hex and in
// decimal.
struct Spell {
    int id;
    std::string_view name;
    int school;  // the spell school's bits
    bool area;
};

struct Member {
    std::string_view name;
    int spec;
    std::array<Spell, 3> damage;
    std::optional<Spell> heal;
};

// Order matters: party_[i] is built from entry i, and combat_line and combatant_info find a unit's
// kit by its index. Entry 0 takes 70% of the mob hits, and entry 1 casts every heal.
constexpr std::array<Member, 5> party_members{{
    {"Brenna-Silvermoon-EU",
     73,
     {{{23922, "Shield Slam", 0x1, false}, {6343, "Thunder Clap", 0x1, true}, {6572, "Revenge", 0x1, true}}},
     std::nullopt},
    {"Thalorien-Draenor-EU",
     105,
     {{{8921, "Moonfire", 0x40, false}, {5176, "Wrath", 0x8, false}, {191034, "Starfall", 0x40, true}}},
     Spell{33763, "Lifebloom", 0x8, false}},
    {"Kestrelle-Kazzak-EU",
     63,
     {{{133, "Fireball", 0x4, false}, {11366, "Pyroblast", 0x4, false}, {2120, "Flamestrike", 0x4, true}}},
     std::nullopt},
    {"Morwyn-Ravencrest-EU",
     258,
     {{{589, "Shadow Word: Pain", 0x20, false},
       {8092, "Mind Blast", 0x20, false},
       {228260, "Void Eruption", 0x20, true}}},
     std::nullopt},
    {"Grukhan-TarrenMill-EU",
     71,
     {{{12294, "Mortal Strike", 0x1, false}, {1680, "Whirlwind", 0x1, true}, {7384, "Overpower", 0x1, false}}},
     std::nullopt},
}};

// Drawn for the healer party_[1] whatever its kit holds.
constexpr std::array<Spell, 3> heals{
    {{33763, "Lifebloom", 0x8, false}, {774, "Rejuvenation", 0x8, false}, {8936, "Regrowth", 0x8, false}}};
constexpr std::array<Spell, 3> mob_spells{{{433002, "Extraction Strike", 0x1, false},
                                           {438476, "Alerting Shrill", 0x8, true},
                                           {463218, "Volatile Keg", 0x4, true}}};
constexpr std::array<Spell, 3> buffs{{{1126, "Mark of the Wild", 0x8, false},
                                      {21562, "Power Word: Fortitude", 0x2, false},
                                      {6673, "Battle Shout", 0x1, false}}};

// Where log_start puts the player and where key returns them once a key ends.
constexpr int city_instance = 2552;
constexpr std::string_view city_zone = "Khaz Algar";
constexpr std::string_view city_map = "Dornogal";

// 2026-12-14 style civil fields of a game time.
struct Civil {
    int year;
    unsigned month, day;
    std::int64_t hour, minute, second, millisecond;
};

// floor<days> rounds toward the past, so in_day stays in 0..86'399'999 even before 1970. For
// example, local = 45'296'007 gives 1/1/1970 with 12:34:56.007.
Civil civil(GameMs local) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(local)};
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const std::int64_t in_day = (time - day).count();
    return {int(date.year()),     unsigned(date.month()), unsigned(date.day()), in_day / 3'600'000,
            in_day / 60'000 % 60, in_day / 1000 % 60,     in_day % 1000};
}

}  // namespace

// The offset is appended straight after the milliseconds, so -5 gives "...123-5" and +3 gives
// "...1233" with no sign.
std::string time_stamp(GameMs local, int utc_offset_hours) {
    const Civil c = civil(local);
    return fmt::format("{}/{}/{} {:02}:{:02}:{:02}.{:03}{}", c.month, c.day, c.year, c.hour, c.minute, c.second,
                       c.millisecond, utc_offset_hours);
}

// Only the last two digits of the year are kept: 2026 becomes 26.
std::string log_file_name(GameMs local) {
    const Civil c = civil(local);
    return fmt::format("WoWCombatLog-{:02}{:02}{:02}_{:02}{:02}{:02}.txt", c.month, c.day, c.year % 100, c.hour,
                       c.minute, c.second);
}

// Reads back only what time_stamp writes. Month and day are parsed as unsigned, so a leading minus
// fails. Whatever follows the three millisecond digits, the offset included, is ignored.
std::optional<GameMs> parse_time_stamp(std::string_view stamp) {
    // M/D/YYYY HH:MM:SS.mmm followed by the offset.
    unsigned month = 0, day = 0;
    int year = 0, hour = 0, minute = 0, second = 0, milli = 0;
    const char* at = stamp.data();
    const char* end = stamp.data() + stamp.size();
    // Each number must be followed by exactly its separator. A stamp that ends right after a
    // number fails, because next == end is rejected before *next is read.
    const auto number = [&](auto& into, char then) {
        const auto [next, error] = std::from_chars(at, end, into);
        if (error != std::errc() || next == end || *next != then) return false;
        at = next + 1;
        return true;
    };
    if (!number(month, '/') || !number(day, '/') || !number(year, ' ') || !number(hour, ':') || !number(minute, ':') ||
        !number(second, '.') || end - at < 3) {
        return std::nullopt;
    }
    // All three characters must be digits, so "12-" or "1-5" returns nothing.
    if (std::from_chars(at, at + 3, milli).ptr != at + 3) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // Rejects dates that do not exist, such as 2/30.
    if (!date.ok()) return std::nullopt;
    const auto time = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(milli);
    return time.time_since_epoch().count();
}

// Random draws happen one statement at a time, in a fixed order: for each member a realm, an id
// and then hit points, and only after the party, the dungeon. Adding or reordering a draw changes
// every later byte for the same seed.
CombatGame::CombatGame(Options options, Sink sink)
    : options_(options), sink_(std::move(sink)), random_(options.seed), now_(options.start) {
    for (const auto& member : party_members) {
        // The realm is 1300..1399, and the id keeps the low 32 bits, written as eight hex digits.
        const std::uint64_t realm = 1300 + roll(100);
        const std::uint64_t id = random_() & 0xffffffff;
        // party_.empty() is true only for the first member, so party_[0] gets "0x511" and the rest
        // "0x512".
        party_.push_back(Unit{fmt::format("Player-{}-{:08X}", realm, id), std::string(member.name),
                              party_.empty() ? "0x511" : "0x512", 0, 0});
        // Gives 9'000'000..11'999'999, and every member starts at full health.
        party_.back().max_hp = 9'000'000 + std::int64_t(roll(3'000'000));
        party_.back().hp = party_.back().max_hp;
    }
    dungeon_ = &dungeons[roll(dungeons.size())];
}

// below must be nonzero, or the modulo divides by zero.
std::uint64_t CombatGame::roll(std::uint64_t below) { return random_() % below; }

void CombatGame::tick() {
    // The nominal gap between combat lines: 60 lines a second gives 16 ms. The inner max avoids
    // dividing by zero, and the outer max keeps the step at least 1 at very high paces.
    const GameMs step = std::max(1, 1000 / std::max(1, options_.lines_per_second));
    // Advances by step/2 plus 0..step, which averages one step. With step 16 that is 8..24 ms;
    // with step 1 it is 0 or 1 ms, so two lines can share a time.
    now_ += step / 2 + GameMs(roll(std::uint64_t(step) + 1));
}

bool CombatGame::emit(std::string_view event_and_arguments) {
    // line_ is reused for each line, and the sink gets a view of it that is only valid during the
    // call.
    line_.clear();
    line_ += time_stamp(now_, options_.utc_offset_hours);
    line_ += "  ";
    line_ += event_and_arguments;
    line_ += options_.crlf ? "\r\n" : "\n";
    return sink_(line_, now_);
}

std::string CombatGame::creature_guid(int npc_id) {
    // instance_uid_ ties a guid to the pack it came from, and the last field is 40 random bits
    // written as ten hex digits.
    return fmt::format("Creature-0-4218-{}-{}-{}-{:010X}", dungeon_->instance, instance_uid_, npc_id,
                       random_() & 0xffffffffffULL);
}

bool CombatGame::log_start() {
    // Each later line is written only if the sink accepted the earlier one.
    if (!emit("COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1")) return false;
    if (!emit(fmt::format("ZONE_CHANGE,{},\"{}\",0", city_instance, city_zone))) return false;
    return emit(fmt::format("MAP_CHANGE,2339,\"{}\",3027.08,1886.25,-1905.41,-3265.42", city_map));
}

std::string CombatGame::advanced(const Unit& unit) {
    // Draws armor, x, y and facing in that order. x and y land 0..59.99 from the dungeon's point,
    // and facing is 0..6.2831 in steps of 0.0001.
    const std::uint64_t armor = 20000 + roll(30000);
    const double x = dungeon_->x + double(roll(6000)) / 100.0;
    const double y = dungeon_->y + double(roll(6000)) / 100.0;
    const double facing = double(roll(62832)) / 10000.0;
    return fmt::format("{},0000000000000000,{},{},0,0,{},0,0,0,1,0,0,0,{:.2f},{:.2f},{},{:.4f},80", unit.guid, unit.hp,
                       unit.max_hp, armor, x, y, dungeon_->ui_map, facing);
}

// An unmatched or empty boss_name leaves the first boss. Boss guids use the encounter id plus
// 200000. A trash pack has 3..6 mobs drawn independently, so the same kind can appear more than
// once.
void CombatGame::new_pack(bool boss, std::string_view boss_name) {
    mobs_.clear();
    ++instance_uid_;
    if (boss) {
        const Npc* npc = &dungeon_->bosses[0];
        for (const auto& b : dungeon_->bosses) {
            if (b.name == boss_name) npc = &b;
        }
        mobs_.push_back(Unit{creature_guid(npc->id + 200000), std::string(npc->name), "0x10a48", 0, 0});
        mobs_.back().max_hp = 180'000'000 + std::int64_t(roll(60'000'000));
    } else {
        const std::uint64_t count = 3 + roll(4);
        for (std::uint64_t i = 0; i < count; ++i) {
            const Npc& npc = dungeon_->trash[roll(dungeon_->trash.size())];
            mobs_.push_back(Unit{creature_guid(npc.id), std::string(npc.name), "0x10a48", 0, 0});
            mobs_.back().max_hp = 8'000'000 + std::int64_t(roll(8'000'000));
        }
    }
    // Set after the loop, so each mob starts at the max_hp it was just given.
    for (auto& mob : mobs_) mob.hp = mob.max_hp;
}

bool CombatGame::combat_line() {
    tick();
    // A death queued by the previous call takes this whole call, with its own tick, so UNIT_DIED
    // follows the killing blow one line later.
    if (!death_.empty()) {
        std::string died;
        died.swap(death_);
        return emit(died);
    }
    const auto alive = std::count_if(mobs_.begin(), mobs_.end(), [](const Unit& m) { return m.hp > 0; });
    // Also covers an empty mobs_, so the picks below always find a living mob.
    if (alive == 0) {
        now_ += 4000 + GameMs(roll(8000));  // walking to the next pull
        new_pack(false);
    }
    Unit* mob = &mobs_[roll(mobs_.size())];
    while (mob->hp <= 0) mob = &mobs_[roll(mobs_.size())];
    Unit& member = party_[roll(party_.size())];
    // Pointer difference gives member's index in party_, which matches its entry in party_members.
    const auto& kit = party_members[std::size_t(&member - party_.data())];
    // Splits the lines as follows: 0..59 party damage (0..39 direct spells, 40..51 periodic,
    // 52..59 swings), 60..67 mob hits, 68..85 heals, 86..93 casts, and 94..99 auras.
    const std::uint64_t kind = roll(100);

    if (kind < 60) {
        const bool swing = kind >= 52;
        const Spell& spell = kit.damage[roll(kit.damage.size())];
        const std::int64_t amount = 40'000 + std::int64_t(roll(220'000));
        // Damage stops at the mob's remaining hp. For example, with hp 50'000 and an amount of
        // 120'000, dealt is 50'000, hp becomes 0 and overkill is 70'000. When nothing is left
        // over, overkill is -1.
        const std::int64_t dealt = std::min(amount, mob->hp);
        mob->hp -= dealt;
        const std::int64_t overkill = amount > dealt ? amount - dealt : -1;
        const bool critical = chance(25);
        std::string line;
        if (swing) {
            // A swing carries the attacker's advanced fields, while spell damage below carries the
            // target mob's.
            const std::string facts = advanced(member);
            line = fmt::format("SWING_DAMAGE,{},\"{}\",{},0x0,{},\"{}\",{},0x0,{},{},{},{},1,0,0,0,{},nil,nil,ST",
                               member.guid, member.name, member.flags, mob->guid, mob->name, mob->flags, facts, amount,
                               amount * 7 / 10, overkill, critical ? "1" : "nil");
        } else {
            const bool periodic = kind >= 40;
            const std::string facts = advanced(*mob);
            line =
                fmt::format("{},{},\"{}\",{},0x0,{},\"{}\",{},0x0,{},\"{}\",0x{:x},{},{},{},{},{},0,0,0,{},nil,nil,{}",
                            periodic ? "SPELL_PERIODIC_DAMAGE" : "SPELL_DAMAGE", member.guid, member.name, member.flags,
                            mob->guid, mob->name, mob->flags, spell.id, spell.name, spell.school, facts, amount,
                            amount * 7 / 10, overkill, spell.school, critical ? "1" : "nil", spell.area ? "AOE" : "ST");
        }
        // Only queued here; combat_line writes it on its next call.
        if (mob->hp <= 0) {
            death_ = fmt::format("UNIT_DIED,0000000000000000,nil,0x80000000,0x80000000,{},\"{}\",{},0x0,0", mob->guid,
                                 mob->name, mob->flags);
        }
        return emit(line);
    }
    if (kind < 68) {
        // The mobs hit back.
        const Spell& spell = mob_spells[roll(mob_spells.size())];
        // The tank, party_[0], is hit 70% of the time, otherwise the member rolled above.
        Unit& target = chance(70) ? party_[0] : member;
        const std::int64_t amount = 30'000 + std::int64_t(roll(400'000));
        // Health floors at 1, so mob hits never kill a party member; only a boss wipe does.
        target.hp = std::max<std::int64_t>(1, target.hp - amount);
        const std::string facts = advanced(*mob);
        return emit(
            fmt::format("SPELL_DAMAGE,{},\"{}\",{},0x0,{},\"{}\",{},0x0,{},\"{}\",0x{:x},{},{},{},-1,{},0,0,0,nil,"
                        "nil,nil,{}",
                        mob->guid, mob->name, mob->flags, target.guid, target.name, target.flags, spell.id, spell.name,
                        spell.school, facts, amount, amount * 8 / 10, spell.school, spell.area ? "AOE" : "ST"));
    }
    if (kind < 86) {
        const Unit& healer = party_[1];
        Unit& target = party_[roll(party_.size())];
        const Spell& spell = heals[roll(heals.size())];
        const std::int64_t amount = 20'000 + std::int64_t(roll(300'000));
        // Overheal is the part beyond missing health. For example, with max 10'000'000, hp
        // 9'900'000 and amount 250'000, missing is 100'000, overheal is 150'000 and hp caps at
        // 10'000'000.
        const std::int64_t missing = target.max_hp - target.hp;
        const std::int64_t overheal = amount > missing ? amount - missing : 0;
        target.hp = std::min(target.max_hp, target.hp + amount);
        const bool periodic = chance(50);
        const bool critical = chance(20);
        const std::string facts = advanced(target);
        return emit(fmt::format("{},{},\"{}\",{},0x0,{},\"{}\",{},0x0,{},\"{}\",0x{:x},{},{},{},{},0,{}",
                                periodic ? "SPELL_PERIODIC_HEAL" : "SPELL_HEAL", healer.guid, healer.name, healer.flags,
                                target.guid, target.name, target.flags, spell.id, spell.name, spell.school, facts,
                                amount, amount, overheal, critical ? "1" : "nil"));
    }
    if (kind < 94) {
        const Spell& spell = kit.damage[roll(kit.damage.size())];
        const std::string facts = advanced(member);
        return emit(fmt::format("SPELL_CAST_SUCCESS,{},\"{}\",{},0x0,{},\"{}\",{},0x0,{},\"{}\",0x{:x},{}", member.guid,
                                member.name, member.flags, mob->guid, mob->name, mob->flags, spell.id, spell.name,
                                spell.school, facts));
    }
    // The source is the rolled member and the target is any party member, possibly the same one.
    const Spell& buff = buffs[roll(buffs.size())];
    const Unit& target = party_[roll(party_.size())];
    const bool applied = chance(60);
    return emit(fmt::format("{},{},\"{}\",{},0x0,{},\"{}\",{},0x0,{},\"{}\",0x{:x},BUFF",
                            applied ? "SPELL_AURA_APPLIED" : "SPELL_AURA_REMOVED", member.guid, member.name,
                            member.flags, target.guid, target.name, target.flags, buff.id, buff.name, buff.school));
}

bool CombatGame::fight(std::uint64_t lines) {
    for (std::uint64_t i = 0; i < lines; ++i) {
        if (!combat_line()) return false;
    }
    return true;
}

bool CombatGame::combat(const std::function<bool()>& more) {
    // Ensures a pack exists; combat_line makes a new one whenever the current one is all dead.
    if (mobs_.empty()) new_pack(false);
    while (more()) {
        if (!combat_line()) return false;
    }
    return true;
}

bool CombatGame::combatant_info() {
    for (const auto& member : party_) {
        const auto& kit = party_members[std::size_t(&member - party_.data())];
        // Strength, agility, stamina, intellect, then the secondary ratings.
        std::string stats;
        // Twenty-one values. A base of 0 stays 0; a base over 10000 (300000 and 40000) gets
        // 0..99'999 added, and any other base gets 0..8'999, so 3000 becomes 3000..11'999.
        for (const std::uint64_t base : {3000, 3000, 300000, 3000, 0, 0,    0,    3000, 3000, 3000, 0,
                                         0,    3000, 3000,   3000, 0, 3000, 1000, 1000, 1000, 40000}) {
            const std::uint64_t value = base == 0 ? 0 : base + roll(base > 10000 ? 100000 : 9000);
            // The trailing comma on the last value is what separates the stats from kit.spec in
            // the format below.
            stats += fmt::format("{},", value);
        }
        std::string talents;
        for (int i = 0; i < 30; ++i) {
            const std::uint64_t node = 100000 + roll(30000);
            const std::uint64_t entry = 120000 + roll(30000);
            const std::uint64_t rank = 1 + roll(2);
            // Only the first entry has no leading comma.
            talents += fmt::format("{}({},{},{})", i ? "," : "", node, entry, rank);
        }
        std::string items;
        for (int i = 0; i < 16; ++i) {
            const std::uint64_t item = 210000 + roll(20000);
            const std::uint64_t level = 630 + roll(20);
            const std::uint64_t first = 6600 + roll(100);
            const std::uint64_t second = 10300 + roll(200);
            const std::uint64_t third = 1500 + roll(100);
            items += fmt::format("{}({},{},(),({},{},{}),())", i ? "," : "", item, level, first, second, third);
        }
        const std::uint64_t honor = roll(3);
        if (!emit(fmt::format("COMBATANT_INFO,{},0,{}{},[{}],(0,0,0,0),[{}],[],{},0,0,0", member.guid, stats, kit.spec,
                              talents, items, honor))) {
            return false;
        }
    }
    return true;
}

bool CombatGame::boss(std::uint64_t lines) {
    // Difficulty is always 8 here, in whichever dungeon the constructor or the last key chose.
    const Npc& npc = dungeon_->bosses[roll(dungeon_->bosses.size())];
    return boss_fight(npc, lines, 8);
}

bool CombatGame::boss_fight(const Npc& npc, std::uint64_t lines, int difficulty, Pull pull) {
    const GameMs started = now_;
    // The party's COMBATANT_INFO lines follow ENCOUNTER_START, before any combat line.
    if (!emit(fmt::format("ENCOUNTER_START,{},\"{}\",{},5,{}", npc.id, npc.name, difficulty, dungeon_->instance)) ||
        !combatant_info()) {
        return false;
    }
    new_pack(true, npc.name);
    // The boss lasts the whole fight, however long it is asked to be.
    mobs_[0].max_hp = std::max<std::int64_t>(mobs_[0].max_hp, std::int64_t(lines) * 100'000);
    mobs_[0].hp = mobs_[0].max_hp;
    if (pull == Pull::Wipe) {
        // Part way in, the party goes down one after another.
        if (!fight(lines / 2)) return false;
        // Drops a death queued from the boss pack so it is not written after the wipe.
        death_.clear();
        for (auto& member : party_) {
            // Each death gets its own tick, so the members fall one after another in time.
            tick();
            if (!emit(fmt::format("UNIT_DIED,0000000000000000,nil,0x80000000,0x80000000,{},\"{}\",{},0x0,0",
                                  member.guid, member.name, member.flags))) {
                return false;
            }
            member.hp = member.max_hp;  // for the next pull, once they are back
        }
        mobs_.clear();
        // The fifth field is 0 on a wipe and 1 on a kill, and the last is the fight's length in
        // game milliseconds from just before ENCOUNTER_START.
        return emit(fmt::format("ENCOUNTER_END,{},\"{}\",{},5,0,{}", npc.id, npc.name, difficulty, now_ - started));
    }
    if (!fight(lines)) return false;
    // The boss's UNIT_DIED is written whatever its remaining hp, right after the last combat line.
    tick();
    if (!emit(fmt::format("UNIT_DIED,0000000000000000,nil,0x80000000,0x80000000,{},\"{}\",{},0x0,0", mobs_[0].guid,
                          mobs_[0].name, mobs_[0].flags))) {
        return false;
    }
    mobs_.clear();
    return emit(fmt::format("ENCOUNTER_END,{},\"{}\",{},5,1,{}", npc.id, npc.name, difficulty, now_ - started));
}

bool CombatGame::key(std::uint64_t lines) {
    // Cycles through the dungeons in order, replacing the constructor's pick; the level is 8..15.
    dungeon_ = &dungeons[keys_++ % dungeons.size()];
    const std::uint64_t level = 8 + roll(8);
    const auto zone = [&](int difficulty) {
        return emit(fmt::format("ZONE_CHANGE,{},\"{}\",{}", dungeon_->instance, dungeon_->zone, difficulty));
    };
    if (!zone(23) ||
        !emit(fmt::format("MAP_CHANGE,{},\"{}\",{:.2f},{:.2f},{:.2f},{:.2f}", dungeon_->ui_map, dungeon_->map,
                          dungeon_->x + 400, dungeon_->x - 400, dungeon_->y + 400, dungeon_->y - 400))) {
        return false;
    }
    // The wait comes between the two ZONE_CHANGE lines (difficulty 23, then 8), before the timer
    // starts.
    now_ += 25'000 + GameMs(roll(20'000));  // the party gathers and puts the key in
    if (!zone(8) ||
        !emit(fmt::format("CHALLENGE_MODE_START,\"{}\",{},{},{},[10,147,9]", dungeon_->zone, dungeon_->instance,
                          dungeon_->challenge_mode, level)) ||
        !combatant_info()) {
        return false;
    }
    const GameMs started = now_;
    // About half of a key is trash, in a pull before each boss; one boss
    // wipes the party once before it dies.
    const std::uint64_t per_boss = std::max<std::uint64_t>(2, lines / (2 * dungeon_->bosses.size()));
    // Drawn once per key, so exactly one boss wipes before it dies.
    const std::uint64_t wiping_boss = roll(dungeon_->bosses.size());
    for (std::size_t boss = 0; boss < dungeon_->bosses.size(); ++boss) {
        const Npc& npc = dungeon_->bosses[boss];
        new_pack(false);
        if (!fight(per_boss)) return false;
        now_ += 10'000 + GameMs(roll(15'000));
        if (boss == wiping_boss) {
            if (!boss_fight(npc, per_boss, 8, Pull::Wipe)) return false;
            now_ += 30'000 + GameMs(roll(30'000));  // the run back from the graveyard
        }
        if (!boss_fight(npc, per_boss, 8)) return false;
        now_ += 10'000 + GameMs(roll(15'000));
    }
    // Runs from after CHALLENGE_MODE_START and combatant info to after the last boss's gap.
    const GameMs duration = now_ - started;
    const double score = 250.0 + double(roll(1000)) / 10.0;
    const double rating = 2500.0 + double(roll(5000)) / 10.0;
    if (!emit(fmt::format("CHALLENGE_MODE_END,{},1,{},{},{:.1f},{:.1f}", dungeon_->instance, level, duration, score,
                          rating))) {
        return false;
    }
    now_ += 15'000 + GameMs(roll(15'000));
    return emit(fmt::format("ZONE_CHANGE,{},\"{}\",0", city_instance, city_zone)) &&
           emit(fmt::format("MAP_CHANGE,2339,\"{}\",3027.08,1886.25,-1905.41,-3265.42", city_map));
}

}  // namespace corvane::replay
