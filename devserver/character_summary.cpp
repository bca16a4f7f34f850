/*
 * Turns a SavedVariables text into one summary row per character in its CorvaneDB.characters
 * table. read_saved_variables parses the text. summarize_characters then walks each character
 * table with path, text_of and number_of, which turn a missing field or a field of the wrong type
 * into empty text or no number, so odd data never fails the whole file. item_level, vault and
 * keystone each build one column from their own subtable, and the rows come back sorted by name,
 * then realm.
 */
#include "devserver/character_summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "devserver/saved_variables.h"

namespace corvane::devserver {

namespace {

constexpr int shirt_slot = 4;
constexpr int tabard_slot = 19;

// Empty text both when the value is absent and when it holds no string.
std::string text_of(const LuaValue* value) {
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

// NaN and infinities count as no number, so they never reach an average or a cast.
std::optional<double> number_of(const LuaValue* value) {
    const double* number = value ? value->number() : nullptr;
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return *number;
}

// Follows the keys one level at a time, and the first missing one makes the whole path null:
// {"vault", "activities"} is null when vault is absent.
const LuaValue* path(const LuaValue& from, std::initializer_list<std::string_view> keys) {
    const LuaValue* at = &from;
    for (const auto key : keys) {
        at = at->field(key);
        if (!at) return nullptr;
    }
    return at;
}

std::optional<double> item_level(const LuaValue& character) {
    const LuaValue* items = path(character, {"equipped", "items"});
    if (!items || !items->table()) return std::nullopt;
    double total = 0;
    int count = 0;
    for (const auto& [key, item] : *items->table()) {
        const auto slot = number_of(item.field("slot"));
        const auto level = number_of(item.field("itemLevel"));
        // Items with no finite itemLevel are left out, and so are items in slots 4 or 19; an item
        // with no slot still counts. For example, items of 600 and 610 plus a slot-4 item of 1
        // average (600 + 610) / 2 = 605.
        if (!level || (slot && (*slot == shirt_slot || *slot == tabard_slot))) continue;
        total += *level;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return total / count;
}

std::string vault(const LuaValue& character) {
    const LuaValue* activities = path(character, {"vault", "activities"});
    // An empty table gives no text rather than "0 of 0". Every entry counts toward the total, but
    // an entry counts as unlocked only when progress and threshold are both numbers and progress
    // >= threshold: 9 entries with 3 such give "3 of 9 slots unlocked".
    if (!activities || !activities->table() || activities->table()->empty()) return {};
    int unlocked = 0;
    for (const auto& [key, activity] : *activities->table()) {
        const auto progress = number_of(activity.field("progress"));
        const auto threshold = number_of(activity.field("threshold"));
        if (progress && threshold && *progress >= *threshold) ++unlocked;
    }
    return fmt::format("{} of {} slots unlocked", unlocked, activities->table()->size());
}

std::string keystone(const LuaValue& character) {
    const auto level = number_of(path(character, {"keystone", "level"}));
    const auto map = number_of(path(character, {"keystone", "mapID"}));
    if (!level || !map) return {};
    // Both numbers are truncated toward zero, so 12.0 and 503.0 give "+12 (map 503)".
    return fmt::format("+{} (map {})", static_cast<long long>(*level), static_cast<long long>(*map));
}

}  // namespace

Result<std::vector<CharacterSummary>> summarize_characters(std::string_view saved_variables) {
    auto variables = read_saved_variables(saved_variables);
    if (!variables) return fail_text(variables.error().text);
    const auto db = variables->find("CorvaneDB");
    // A file that parses but has no CorvaneDB table is an error, while a CorvaneDB with no
    // characters table gives an empty list.
    if (db == variables->end() || !db->second.table()) return fail_text("no CorvaneDB table in it");
    std::vector<CharacterSummary> summaries;
    const LuaValue* characters = db->second.field("characters");
    if (!characters || !characters->table()) return summaries;
    for (const auto& [guid, character] : *characters->table()) {
        if (!character.table()) continue;
        CharacterSummary summary;
        summary.name = text_of(character.field("name"));
        summary.realm = text_of(character.field("realm"));
        summary.class_name = text_of(character.field("class"));
        if (const auto level = number_of(character.field("level"))) summary.level = static_cast<int>(*level);
        summary.item_level = item_level(character);
        summary.vault = vault(character);
        summary.keystone = keystone(character);
        if (const LuaValue* runs = path(character, {"runs", "list"}); runs && runs->table()) {
            summary.runs_this_week = static_cast<int>(runs->table()->size());
        }
        summaries.push_back(std::move(summary));
    }
    std::sort(summaries.begin(), summaries.end(), [](const CharacterSummary& a, const CharacterSummary& b) {
        // std::sort isn't stable, so two characters with the same name and realm may come out in
        // either order.
        return std::tie(a.name, a.realm) < std::tie(b.name, b.realm);
    });
    return summaries;
}

}  // namespace corvane::devserver
