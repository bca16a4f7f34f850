// The set-up check's result lines, built from the facts alone.
#include <fmt/format.h>

#include <algorithm>

#include "agent/base/text.h"
#include "agent/game/addon_files.h"
#include "agent/game/setup_check.h"
#include "agent/game/toc_fields.h"

namespace corvane {

namespace {

using namespace setup;
using Severity = SetupLine::Severity;

constexpr std::string_view addons_list = "the game's AddOns list (the AddOns button on the character select screen)";

// Why each other logging addon should go, in other_logging_addons order.
constexpr std::array<std::string_view, 2> other_addon_reasons{
    "Loggerhead restarts logging when a key starts, so the log loses the key's start, and the two share the game's "
    "limit on turning logging on",
    "the two share the game's limit on turning logging on",
};

// Joins at most count parts, capped at the list's size, so an empty list gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// One label; "a, b and c" up to four; "a, b, c, d and 2 more" beyond.
std::string list_of(const std::vector<std::string>& labels) {
    // Zero or one label gives the label itself or an empty string.
    if (labels.size() <= 1) return join(labels, "", 1);
    // E.g. labels a, b, c: the first two join as "a, b", giving "a, b and c".
    if (labels.size() <= 4) return fmt::format("{} and {}", join(labels, ", ", labels.size() - 1), labels.back());
    // E.g. six labels: the first four joined, then "and 2 more".
    return fmt::format("{} and {} more", join(labels, ", ", 4), labels.size() - 4);
}

std::string upper_first(std::string_view text) {
    std::string out(text);
    // ASCII letters only; any other first byte is left as it is.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

struct GameInterface {
    std::uint32_t number;
    std::string short_version;  // major.minor.patch
};

// major.minor.patch as major * 10000 + minor * 100 + patch; nothing when the
// version isn't of that form or minor or patch is above 99.
std::optional<GameInterface> game_interface(std::string_view version) {
    // Each part must be 1 to 6 digits; text after the third part is never read, so "11.0.2.57000"
    // passes as 11.0.2, while "11.0" fails for lack of a second dot.
    std::array<std::uint32_t, 3> parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        if (part.empty() || part.size() > 6) return std::nullopt;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (i + 1 < parts.size()) {
            if (dot == std::string_view::npos) return std::nullopt;
            version.remove_prefix(dot + 1);
        }
    }
    // The major bound keeps the sum within 32 bits: 429495 * 10000 + 9999 = 4294959999. E.g.
    // 11.0.2 gives 110002.
    if (parts[1] > 99 || parts[2] > 99 || parts[0] > 429495) return std::nullopt;
    return GameInterface{parts[0] * 10000 + parts[1] * 100 + parts[2],
                         fmt::format("{}.{}.{}", parts[0], parts[1], parts[2])};
}

// True when any listed interface is at least the game's; an empty list never reaches.
bool reaches(const std::vector<std::uint32_t>& interfaces, std::uint32_t game) {
    return std::any_of(interfaces.begin(), interfaces.end(), [&](std::uint32_t n) { return n >= game; });
}

// Computed once from the bundled addon files and cached; with no Corvane.toc among them the list
// is empty, so the bundled copy never reaches.
const std::vector<std::uint32_t>& built_in_interfaces() {
    static const auto numbers = [] {
        for (const auto& file : built_in_addon_files()) {
            if (file.name == "Corvane.toc") return toc_interface_numbers(toc_field(file.text, "Interface").value_or(""));
        }
        return std::vector<std::uint32_t>{};
    }();
    return numbers;
}

enum class OnState { On, Off, Unknown };

// An addon is on for a character as its AddOns.txt says, else by its default.
OnState on_for(const RecentCharacter& character, size_t watched_index, const TocFacts& toc) {
    const auto* states = std::get_if<std::array<Listed, 3>>(&character.addons);
    if (!states) return OnState::Unknown;
    switch ((*states)[watched_index]) {
        case Listed::Enabled: return OnState::On;
        case Listed::Disabled: return OnState::Off;
        case Listed::No: break;
    }
    return toc.default_disabled ? OnState::Off : OnState::On;
}

std::vector<std::string> labels_where(const std::vector<RecentCharacter>& characters, size_t watched_index,
                                      const TocFacts& toc, OnState wanted) {
    std::vector<std::string> labels;
    for (const auto& character : characters) {
        if (on_for(character, watched_index, toc) == wanted) labels.push_back(character.label());
    }
    return labels;
}

// A read error is only informational; NeverSet and Off both warn, and NeverSet adds that the
// default is off.
void advanced_logging_line(const SetupFacts& facts, bool corvane_installed, std::vector<SetupLine>& lines) {
    if (const auto* error = std::get_if<Error>(&facts.advanced_combat_logging)) {
        lines.push_back({fmt::format("Couldn't check Advanced Combat Logging: {}.", error->text), Severity::Info, {}});
        return;
    }
    const auto setting = std::get<AdvancedLogging>(facts.advanced_combat_logging);
    if (setting == AdvancedLogging::On) {
        lines.push_back({"Advanced Combat Logging is on.", Severity::Good, {}});
        return;
    }
    lines.push_back({fmt::format("Advanced Combat Logging is off{}: turn it on in the game's Options > System > "
                                 "Network{}.",
                                 setting == AdvancedLogging::NeverSet ? " (never set, and the game's default is off)" : "",
                                 corvane_installed
                                     ? " (the Corvane addon also turns it on when you enter a dungeon or raid)"
                                     : ""),
                     Severity::Warn, "turn on Advanced Combat Logging"});
}

// A game version that can't be read or parsed gives an informational line. Otherwise the installed
// .toc either reaches the game, or the bundled copy would reach it so updating helps, or neither
// reaches and only the out-of-date option helps.
void corvane_version_line(const SetupFacts& facts, const TocFacts& toc, std::vector<SetupLine>& lines) {
    if (const auto* error = std::get_if<Error>(&facts.game_version)) {
        lines.push_back({fmt::format("The Corvane addon is installed. Whether it's current for the game wasn't "
                                     "checked: {}.",
                                     error->text),
                         Severity::Info, {}});
        return;
    }
    const std::string& version = std::get<std::string>(facts.game_version);
    const auto game = game_interface(version);
    if (!game) {
        lines.push_back({fmt::format("The Corvane addon is installed. Whether it's current for the game wasn't "
                                     "checked: its version ({}) isn't one Corvane reads.",
                                     version),
                         Severity::Info, {}});
        return;
    }
    if (reaches(toc.interfaces, game->number)) {
        lines.push_back({fmt::format("The Corvane addon is installed, and current for the game ({}).",
                                     game->short_version),
                         Severity::Good, {}});
    } else if (reaches(built_in_interfaces(), game->number)) {
        lines.push_back({fmt::format("The Corvane addon is out of date for the game ({}), so the game won't load it: "
                                     "update it from Corvane's Settings (The logging addon).",
                                     game->short_version),
                         Severity::Warn, "update the Corvane addon"});
    } else {
        lines.push_back({fmt::format("The Corvane addon is out of date for the game ({}): the game loads it only with "
                                     "\"Load out of date AddOns\" ticked in {}, until an update of Corvane brings a "
                                     "new one.",
                                     game->short_version, addons_list),
                         Severity::Warn, "the Corvane addon is out of date for the game"});
    }
}

void corvane_characters_line(const SetupFacts& facts, const TocFacts& toc, std::vector<SetupLine>& lines) {
    if (const auto* error = std::get_if<Error>(&facts.characters)) {
        lines.push_back({fmt::format("Couldn't check which characters have the Corvane addon on: {}.", error->text),
                         Severity::Info, {}});
        return;
    }
    const auto& characters = std::get<std::vector<RecentCharacter>>(facts.characters);
    if (characters.empty()) {
        lines.push_back({"No character played in the last 14 days, so whether the Corvane addon is on for yours "
                         "wasn't checked.",
                         Severity::Info, {}});
        return;
    }
    // Watched index 0 is the service's own addon. Any character with it off gives one warning and
    // ends; read errors are reported only when none is off.
    const auto off = labels_where(characters, 0, toc, OnState::Off);
    if (!off.empty()) {
        lines.push_back({fmt::format("The Corvane addon is turned off for {}: enable it in {}.", list_of(off),
                                     addons_list),
                         Severity::Warn,
                         off.size() == 1 ? fmt::format("enable the Corvane addon on {}", off.front())
                                         : fmt::format("enable the Corvane addon on {} characters", off.size())});
        return;
    }
    // A character whose AddOns.txt couldn't be read is Unknown, neither off nor on, so it blocks
    // the all-on line below.
    std::vector<std::string> errors;
    for (const auto& character : characters) {
        if (const auto* error = std::get_if<Error>(&character.addons)) errors.push_back(error->text);
    }
    if (!errors.empty()) {
        lines.push_back({fmt::format("Couldn't check whether the Corvane addon is on: {}.", join(errors, "; ",
                                                                                                  errors.size())),
                         Severity::Info, {}});
        return;
    }
    // Reached only when every character was readable and none had the addon off, so all have it
    // on.
    std::vector<std::string> all;
    for (const auto& character : characters) all.push_back(character.label());
    lines.push_back({fmt::format("The Corvane addon is on for the characters you've played in the last 14 days ({}).",
                                 list_of(all)),
                     Severity::Good, {}});
}

void other_addon_line(const SetupFacts& facts, size_t index, bool corvane_installed, std::vector<SetupLine>& lines) {
    const std::string name = other_logging_addons[index];
    const AddonFacts& addon = facts.other_addons[index];
    if (const auto* error = std::get_if<Error>(&addon)) {
        lines.push_back({fmt::format("Couldn't check {}: {}.", name, error->text), Severity::Info, {}});
        return;
    }
    const auto* toc = std::get_if<TocFacts>(&addon);
    // An addon that isn't installed adds no line here; setup_lines adds the summary when none is.
    if (!toc) return;
    const auto* characters = std::get_if<std::vector<RecentCharacter>>(&facts.characters);
    // watched_addons holds the service's addon first and then other_logging_addons in the same
    // order, hence index + 1.
    const size_t watched_index = index + 1;
    // When the characters couldn't be listed, on stays empty and the untold line follows.
    const auto on = characters ? labels_where(*characters, watched_index, *toc, OnState::On)
                               : std::vector<std::string>{};
    if (!on.empty()) {
        const std::string_view reason = other_addon_reasons[index];
        // Without the service's addon, the advice is to install it first, and the reason starts a
        // new sentence, hence upper_first.
        std::string text =
            corvane_installed
                ? fmt::format("{} is on for {}: disable it in {}. Corvane's addon does its job, and {}.", name,
                              list_of(on), addons_list, reason)
                : fmt::format("{} is on for {}: install the Corvane addon from Corvane's Settings (The logging "
                              "addon), and disable {} in {}. {}.",
                              name, list_of(on), name, addons_list, upper_first(reason));
        lines.push_back({std::move(text), Severity::Warn, fmt::format("disable {}: Corvane's addon does its job", name)});
        return;
    }
    // Untold when characters couldn't be listed, none were played, or any character's AddOns.txt
    // couldn't be read; only otherwise is "off for all" claimed.
    const bool untold = !characters || characters->empty() ||
                        !labels_where(*characters, watched_index, *toc, OnState::Unknown).empty();
    if (untold) {
        lines.push_back({fmt::format("{} is installed. Whether it's on wasn't checked (no character played in the "
                                     "last 14 days, or its AddOns.txt couldn't be read): if it is, disable it, since "
                                     "Corvane's addon does its job.",
                                     name),
                         Severity::Info, {}});
        return;
    }
    lines.push_back({fmt::format("{} is installed, but off for the characters you've played in the last 14 days.", name),
                     Severity::Good, {}});
}

}  // namespace

std::vector<SetupLine> setup_lines(const SetupFacts& facts) {
    std::vector<SetupLine> lines;
    // Found but unreadable is still installed: the folder and its .toc are there.
    const bool corvane_installed = !std::holds_alternative<NotInstalled>(facts.corvane);
    advanced_logging_line(facts, corvane_installed, lines);

    // Version and character lines are built only when the addon's .toc was read.
    if (std::holds_alternative<NotInstalled>(facts.corvane)) {
        lines.push_back({"The Corvane addon isn't installed: install it from Corvane's Settings (The logging addon), "
                         "so combat logging turns on by itself.",
                         Severity::Warn, "install the Corvane addon"});
    } else if (const auto* error = std::get_if<Error>(&facts.corvane)) {
        lines.push_back({fmt::format("Couldn't check the Corvane addon: {}.", error->text), Severity::Info, {}});
    } else {
        const auto& toc = std::get<TocFacts>(facts.corvane);
        corvane_version_line(facts, toc, lines);
        corvane_characters_line(facts, toc, lines);
    }

    // An error result also counts as installed, since read_addon_toc errs only after finding the
    // folder and its .toc.
    bool any_other = false;
    for (size_t i = 0; i < other_logging_addons.size(); ++i) {
        if (!std::holds_alternative<NotInstalled>(facts.other_addons[i])) any_other = true;
        other_addon_line(facts, i, corvane_installed, lines);
    }
    if (!any_other) {
        lines.push_back({fmt::format("No other logging addon ({}) is installed.",
                                     fmt::format("{}, {}", other_logging_addons[0], other_logging_addons[1])),
                         Severity::Good, {}});
    }
    return lines;
}

// Severities and actions are dropped; no space comes before the first line's text.
std::string setup_lines_text(const std::vector<SetupLine>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += ' ';
        text += line.text;
    }
    return text;
}

}  // namespace corvane
