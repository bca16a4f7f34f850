// Gathering the set-up check's facts from the game folder. Only the one
// Config.wtf variable is kept: the file may hold an account e-mail in its
// other lines, and nothing of them is kept, shown or logged.
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "agent/base/text.h"
#include "agent/game/game_files.h"
#include "agent/game/setup_check.h"
#include "agent/game/toc_fields.h"
#include "platform/file_facts.h"

namespace corvane {

namespace {

using namespace setup;

// Calls each line of text, split at LF with a trailing CR dropped.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
    // Stops once text is empty, so a trailing LF yields no extra empty line, while blank lines
    // inside still reach visit.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        visit(line);
    }
}

// Always yields at least one part: "a||b" gives "a", "" and "b", and "" gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool equal_ignoring_case(std::string_view a, std::string_view b) { return to_lower_ascii(a) == to_lower_ascii(b); }

// The first non-empty line is the header. The version is taken from the first later row whose
// Active cell is exactly "1" and whose Product is wow in any case.
std::variant<std::string, Error> read_game_version(const std::filesystem::path& game_folder) {
    auto text = read_game_text(child_ignoring_case(game_folder, ".build.info"));
    if (!text) return Error{fmt::format("couldn't read the game's version (.build.info): {}", text.error().text)};

    std::optional<std::vector<std::string_view>> header;
    std::optional<size_t> version_column, active_column, product_column;
    std::optional<std::string> version;
    for_each_line(*text, [&](std::string_view line) {
        // Once a version is set, later lines are ignored, so the first matching row counts.
        if (version) return;
        if (!header) {
            if (line.empty()) return;
            header = split(line, '|');
            for (size_t i = 0; i < header->size(); ++i) {
                // A header cell may carry more after '!', as in "Version!x"; only the part before
                // it is the name, and the first column with each name wins.
                const std::string_view name = (*header)[i].substr(0, (*header)[i].find('!'));
                if (equal_ignoring_case(name, "Version") && !version_column) version_column = i;
                if (equal_ignoring_case(name, "Active") && !active_column) active_column = i;
                if (equal_ignoring_case(name, "Product") && !product_column) product_column = i;
            }
            return;
        }
        // Without all three columns no row can match, so every later line is skipped and the
        // no-active-row error follows.
        if (!version_column || !active_column || !product_column) return;
        const auto cells = split(line, '|');
        const size_t needed = std::max({*version_column, *active_column, *product_column});
        // Rows too short to hold every needed column are passed over rather than indexed.
        if (cells.size() <= needed) return;
        if (cells[*active_column] == "1" && equal_ignoring_case(cells[*product_column], "wow")) {
            version = std::string(cells[*version_column]);
        }
    });
    if (!version) return Error{"couldn't read the game's version: .build.info has no active retail row"};
    return *version;
}

std::variant<AdvancedLogging, Error> read_advanced_logging(const std::filesystem::path& retail_folder) {
    const auto config = child_ignoring_case(child_ignoring_case(retail_folder, "WTF"), "Config.wtf");
    // The game writes the file once it has run here: until then nothing was set.
    std::error_code unknown;
    // Only a definite "not there" means never set; if existence can't be told, the read below runs
    // and reports its own error.
    if (!std::filesystem::exists(config, unknown) && !unknown) return AdvancedLogging::NeverSet;
    auto text = read_game_text(config);
    if (!text) return Error{fmt::format("couldn't read the game's settings (Config.wtf): {}", text.error().text)};
    AdvancedLogging setting = AdvancedLogging::NeverSet;
    for_each_line(*text, [&](std::string_view raw) {
        const std::string_view line = trim(raw);
        // The line must start with SET and a space as written; only the variable name is compared
        // without regard to case.
        if (!line.starts_with("SET ")) return;
        std::string_view rest = trim(line.substr(4));
        size_t name_end = 0;
        while (name_end < rest.size() && !is_space(rest[name_end])) ++name_end;
        if (!equal_ignoring_case(rest.substr(0, name_end), "advancedCombatLogging")) return;
        std::string_view value = trim(rest.substr(name_end));
        // Surrounding quotes are dropped, so "1" quoted or not counts as On, and any other value
        // as Off.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // The game reads the file top to bottom, so the last line names the setting.
        setting = value == "1" ? AdvancedLogging::On : AdvancedLogging::Off;
    });
    return setting;
}

// The Mainline .toc is preferred when both exist; a folder with neither counts as not installed.
AddonFacts read_addon_toc(const std::filesystem::path& addons_folder, std::string_view name) {
    const auto folder = find_child_ignoring_case(addons_folder, name);
    if (!folder) return NotInstalled{};
    auto toc = find_child_ignoring_case(*folder, fmt::format("{}_Mainline.toc", name));
    if (!toc) toc = find_child_ignoring_case(*folder, fmt::format("{}.toc", name));
    if (!toc) return NotInstalled{};
    auto text = read_game_text(*toc);
    if (!text) return Error{fmt::format("couldn't read {}'s .toc: {}", name, text.error().text)};
    TocFacts facts;
    // Missing fields leave no interface numbers, an empty version and a default of enabled.
    facts.interfaces = toc_interface_numbers(toc_field(*text, "Interface").value_or(""));
    facts.version = toc_field(*text, "Version").value_or("");
    facts.default_disabled = equal_ignoring_case(toc_field(*text, "DefaultState").value_or(""), "disabled");
    return facts;
}

std::variant<std::array<Listed, 3>, Error> read_addons_txt(const std::filesystem::path& character_folder,
                                                           const std::string& label) {
    // Index i matches watched_addons[i]; addons the file doesn't list stay No.
    std::array<Listed, 3> states{Listed::No, Listed::No, Listed::No};
    const auto path = find_child_ignoring_case(character_folder, "AddOns.txt");
    // A character whose addons were never changed has no list: every addon has its default.
    if (!path) return states;
    auto text = read_game_text(*path);
    if (!text) return Error{fmt::format("couldn't read {}'s AddOns.txt: {}", label, text.error().text)};
    for_each_line(*text, [&](std::string_view raw) {
        const std::string_view line = trim(raw);
        // Splits at the last colon, so a name containing a colon keeps it; values other than
        // enabled or disabled leave the line unused.
        const size_t colon = line.rfind(':');
        if (colon == std::string_view::npos) return;
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        Listed state;
        if (equal_ignoring_case(value, "enabled")) {
            state = Listed::Enabled;
        } else if (equal_ignoring_case(value, "disabled")) {
            state = Listed::Disabled;
        } else {
            return;
        }
        for (size_t i = 0; i < watched_addons.size(); ++i) {
            // A later line for the same addon overwrites an earlier one.
            if (equal_ignoring_case(name, watched_addons[i])) states[i] = state;
        }
    });
    return states;
}

// The sub-folders of folder; an error when it can't be listed. The error
// leaves the path out: it would name the player's account folder.
Result<std::vector<std::filesystem::path>> sub_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return fail_text(error.message());
    std::vector<std::filesystem::path> folders;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // An entry whose kind can't be read is skipped rather than failing the listing.
        std::error_code kind_error;
        if (entries->is_directory(kind_error)) folders.push_back(entries->path());
    }
    // An iteration error ends the loop, so it is checked once after it.
    if (error) return fail_text(error.message());
    return folders;
}

std::variant<std::vector<RecentCharacter>, Error> recent_characters(const std::filesystem::path& retail_folder,
                                                                    WallTime now) {
    const auto accounts = child_ignoring_case(child_ignoring_case(retail_folder, "WTF"), "Account");
    std::error_code error;
    // No account folder yet: nobody has played on this install.
    if (!std::filesystem::exists(accounts, error) && !error) return std::vector<RecentCharacter>{};

    const auto listing_error = [](const Error& e) { return Error{"couldn't list the game's characters: " + e.text}; };
    std::vector<RecentCharacter> characters;
    auto account_folders = sub_folders(accounts);
    // Any account, realm or character folder that can't be listed fails the whole characters fact,
    // dropping those gathered so far.
    if (!account_folders) return listing_error(account_folders.error());
    for (const auto& account : *account_folders) {
        auto realm_folders = sub_folders(account);
        if (!realm_folders) return listing_error(realm_folders.error());
        for (const auto& realm : *realm_folders) {
            auto character_folders = sub_folders(realm);
            if (!character_folders) return listing_error(character_folders.error());
            for (const auto& folder : *character_folders) {
                const auto cache = find_child_ignoring_case(folder, "config-cache.wtf");
                if (!cache) continue;
                auto facts = platform::file_facts(*cache);
                // A cache whose facts can't be read is skipped; a modified time later than now
                // gives a negative age, which passes.
                if (!facts || now - facts->modified > recent_character_age) continue;
                // Name and realm come from folder names, so the label reads as Name-Realm.
                RecentCharacter character{path_text(folder.filename()), path_text(realm.filename()), folder, {}};
                character.addons = read_addons_txt(folder, character.label());
                characters.push_back(std::move(character));
            }
        }
    }
    // The folder path breaks ties between same-named characters on one realm under different
    // accounts.
    std::sort(characters.begin(), characters.end(), [](const RecentCharacter& a, const RecentCharacter& b) {
        if (a.realm != b.realm) return a.realm < b.realm;
        if (a.name != b.name) return a.name < b.name;
        return a.folder < b.folder;
    });
    return characters;
}

}  // namespace

std::string setup::RecentCharacter::label() const { return fmt::format("{}-{}", name, realm); }

SetupFacts gather_setup_facts(const std::filesystem::path& logs_folder, WallTime now) {
    auto logs = logs_folder;
    // E.g. "/g/_retail_/Logs/" becomes "/g/_retail_/Logs", so the retail folder is "/g/_retail_"
    // and the game folder "/g"; without this the parent would be Logs itself.
    if (!logs.has_filename()) logs = logs.parent_path();  // a trailing separator
    const auto retail = logs.parent_path();
    const auto game = retail.parent_path();
    const auto addons = child_ignoring_case(child_ignoring_case(retail, "Interface"), "AddOns");

    SetupFacts facts;
    // Each read returns its own error value, so a failing file leaves the other facts filled.
    facts.game_version = read_game_version(game);
    facts.advanced_combat_logging = read_advanced_logging(retail);
    facts.corvane = read_addon_toc(addons, "Corvane");
    facts.characters = recent_characters(retail, now);
    for (size_t i = 0; i < other_logging_addons.size(); ++i) {
        facts.other_addons[i] = read_addon_toc(addons, other_logging_addons[i]);
    }
    return facts;
}

}  // namespace corvane
