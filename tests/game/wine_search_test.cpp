// The search on Linux: Wine prefixes built in a temp folder that stands for
// the player's home.
#include "agent/game/wine_search.h"

#include <gtest/gtest.h>

#include <functional>

#include "agent/game/chosen_folder.h"
#include "agent/game/windows_search.h"
#include "agent/game/wine_registry.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = SearchSource::Kind;

// The search through Wine prefixes is the Linux program's: on Windows the
// game's installer writes the system's own registry, which is searched
// instead. The prefixes' fixtures also need symbolic links, which Windows
// lets only administrators make.
class WinePrefixes : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so every TEST_F on either fixture name
    // is skipped on Windows; the plain TEST of the registry parser below still runs there, since
    // it makes no links.
    void SetUp() override {
        if (testing::on_windows) GTEST_SKIP() << "Wine prefixes are searched on Linux only";
    }
};
using WineSearch = WinePrefixes;

// The raw string holds the text exactly as a Wine .reg file stores it, where a backslash inside a
// key or value is written doubled; so "C:\\Program Files" in the file reads back as C:\Program
// Files. Every registry built by system_reg carries this section, so the parser always meets a
// value-bearing section that isn't the one searched for.
const std::string program_files_section = R"reg([Software\\Microsoft\\Windows\\CurrentVersion] 1734170000
#time=1db4e2a0c1e0000
"CommonFilesDir"="C:\\Program Files\\Common Files"
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"
)reg";

// Puts the header of a Wine system.reg file and the program-files section before the given
// sections; system_reg("") therefore gives a well-formed registry with no install entry.
std::string system_reg(const std::string& sections) {
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n" + program_files_section +
           "\n" + sections;
}

std::string install_path(const std::string& escaped_path) {
    return "[Software\\\\Wow6432Node\\\\Blizzard Entertainment\\\\World of Warcraft] 1734170100\n"
           "#time=1db4e2a0c1e0001\n\"InstallPath\"=\"" +
           escaped_path + "\"\n\"GamePath\"=\"" + escaped_path + "Wow.exe\"\n";
}

// A prefix as winecfg leaves it: drive_c, and dosdevices with c: linked to it.
void make_prefix(const fs::path& prefix, const std::string& registry = "", bool dosdevices = true) {
    // drive_c/windows is made even with no registry, so a bare call still gives the layout a
    // prefix has on disk.
    fs::create_directories(prefix / "drive_c" / "windows");
    // Passing false leaves out dosdevices, so no drive letter can be mapped through links in that
    // prefix.
    if (dosdevices) {
        fs::create_directories(prefix / "dosdevices");
        // The target is relative and resolves against the dosdevices folder, so the link points at
        // this prefix's own drive_c wherever the temp folder lies.
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    }
    // An empty string writes no system.reg at all, which differs from system_reg(""): that writes
    // a registry that merely lacks the install entry.
    if (!registry.empty()) testing::write_file(prefix / "system.reg", registry);
}

// The logs parameter sets the case of the logs folder on disk, so a test can check that the
// folder's case is taken as it is found, as "logs" shows further down.
void make_install(const fs::path& game_folder, const char* logs = "Logs") {
    testing::write_file(game_folder / "_retail_" / logs / "WoWCombatLog.txt",
                        "12/14/2026 20:15:00.123-5  COMBAT_LOG_VERSION,22\n");
}

// Taken from the search's own table, so these tests follow the key as the search spells it rather
// than repeating it.
const std::string wow6432_key = std::string(install_path_values[0].key);

TEST(WineRegistry, ReadsTextValuesWithWinesEscapes) {
    const std::string text = system_reg(R"reg([Software\\Wow6432Node\\Blizzard Entertainment\\World of Warcraft] 1
"InstallPath"="C:\\Spiele\\Sch\x00f6nes \"WoW\"\\"
"Emoji"="\xd83d\xde00!"
"Expand"=str(2):"%ProgramFiles%\\x"
"Version"=dword:00000001
"Blob"=hex:01,02,\
  03
"Octal"="a\033b\tc"
[Software\\Other] 1
"InstallPath"="elsewhere"
[Software\\Wow6432Node\\Blizzard Entertainment\\World of Warcraft\\Sub] 1
"InstallPath"="deeper"
)reg");
    // The key asked for here is cased differently from the section header in the text, yet lookups
    // with wow6432_key find it: keys match without regard to case, as value names do on the next
    // lookup.
    const auto registry =
        WineRegistry::parse(text, {"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft"});
    // Wine writes non-ASCII text as \x and hex UTF-16 units; the parser gives UTF-8, and the two
    // units of a surrogate pair become one four-byte character, as the Emoji value shows.
    EXPECT_EQ(registry.value(wow6432_key, "InstallPath"), "C:\\Spiele\\Sch\xC3\xB6nes \"WoW\"\\");
    EXPECT_EQ(registry.value(wow6432_key, "installpath"), "C:\\Spiele\\Sch\xC3\xB6nes \"WoW\"\\");
    EXPECT_EQ(registry.value(wow6432_key, "Emoji"), "\xF0\x9F\x98\x80!");
    // A str(2) value is read as text but kept unexpanded: %ProgramFiles% stays as written.
    EXPECT_EQ(registry.value(wow6432_key, "Expand"), "%ProgramFiles%\\x");
    // The literal is split because "\x1bb" would be read by C++ as one longer hex escape; the
    // file's octal \033 becomes the single byte 0x1b.
    EXPECT_EQ(registry.value(wow6432_key, "Octal"), "a\x1b" "b\tc");
    // Only text values are read: dword and hex values give nothing, and the hex value's continued
    // line "  03" must not be taken for a value of its own.
    EXPECT_EQ(registry.value(wow6432_key, "Version"), std::nullopt);
    EXPECT_EQ(registry.value(wow6432_key, "Blob"), std::nullopt);
    // Sections not asked for are not kept, and neither is a subkey of the key asked for: its
    // "deeper" value never shows up under the parent.
    EXPECT_EQ(registry.value("Software\\Other", "InstallPath"), std::nullopt);

    testing::TempDir dir;
    testing::write_file(dir / "system.reg", "not a registry");
    // Text that isn't a registry and a file that doesn't exist both give no registry at all, not
    // an empty one.
    EXPECT_FALSE(WineRegistry::read(dir / "system.reg", {wow6432_key}).has_value());
    EXPECT_FALSE(WineRegistry::read(dir / "missing.reg", {wow6432_key}).has_value());
}

// A prefix picked whole as the logs folder: the game inside it is taken,
// where a folder with no game and no log would otherwise be.
TEST_F(WinePrefixes, APrefixPickedWholeGivesTheGameInsideIt) {
    // The prefix is given to check_chosen_folder directly; it looks down into drive_c's usual
    // folder and answers with the game's _retail_/Logs folder and the HasCombatLogs state.
    testing::TempDir home;
    const auto prefix = home / ".wine";
    make_prefix(prefix, system_reg(""));
    const auto game = prefix / "drive_c" / "Program Files (x86)" / "World of Warcraft";
    make_install(game);
    EXPECT_EQ(check_chosen_folder(prefix),
              ChosenFolder(chosen_folder::Usable{game / "_retail_" / "Logs", chosen_folder::Usable::State::HasCombatLogs}));
    // A prefix with no game in it stays what it is: no game and no log.
    testing::TempDir other;
    // The same kind of prefix without an install comes back as the folder itself, in the
    // NoLogsAndNotLogs state.
    make_prefix(other / "empty", system_reg(""));
    EXPECT_EQ(check_chosen_folder(other / "empty"),
              ChosenFolder(chosen_folder::Usable{other / "empty", chosen_folder::Usable::State::NoLogsAndNotLogs}));
}

TEST_F(WinePrefixes, AreFoundInTheUsualPlacesOnceEach) {
    testing::TempDir home;
    const auto own = home / "prefixes" / "wow";
    const auto steam = home / ".local" / "share" / "Steam";
    const auto flatpak_steam = home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam";
    const auto bottles = home / ".local" / "share" / "bottles" / "bottles";
    const auto flatpak_bottles = home / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles";
    // Seven prefixes in the places the search knows, all without dosdevices or registry, so they
    // are listed on their layout alone.
    for (const auto& prefix : {own, home / ".wine", home / "Games" / "battlenet", steam / "steamapps" / "compatdata" / "2" / "pfx",
                               flatpak_steam / "steamapps" / "compatdata" / "7" / "pfx", bottles / "Battle.net",
                               flatpak_bottles / "Games"}) {
        make_prefix(prefix, "", false);
    }
    // A folder under Games without a prefix's layout, which the expected list leaves out.
    fs::create_directories(home / "Games" / "not a prefix");
    fs::create_directories(home / ".steam");
    // .steam/steam leads to the same Steam folder as .local/share/Steam; the expected list holds
    // its prefix once, under the .steam/steam path.
    fs::create_directory_symlink(steam, home / ".steam" / "steam");

    // WINEPREFIX comes first, then the places under HOME in the fixed order the expected list
    // spells out.
    const auto prefixes = find_wine_prefixes(testing::fake_env({{"HOME", home.path().string()}, {"WINEPREFIX", own.string()}}));
    std::vector<fs::path> paths;
    for (const auto& prefix : prefixes) paths.push_back(prefix.path);
    EXPECT_EQ(paths, (std::vector<fs::path>{own, home / ".wine", home / "Games" / "battlenet",
                                            home / ".steam" / "steam" / "steamapps" / "compatdata" / "2" / "pfx",
                                            flatpak_steam / "steamapps" / "compatdata" / "7" / "pfx",
                                            bottles / "Battle.net", flatpak_bottles / "Games"}));
    // With neither HOME nor WINEPREFIX set there is nowhere to look, and the result is empty.
    EXPECT_TRUE(find_wine_prefixes(testing::fake_env({})).empty());
}

// Each of the other places players keep the game, laid out as its program
// leaves it, with the install in a usual folder of the prefix: the search
// finds it and its source text says where the prefix was found.
TEST_F(WinePrefixes, AreFoundWherePlayersKeepThemAndNamedBySource) {
    // One case per place a prefix can be found: lay_out writes the files that name the prefix and
    // returns its path, and found_in builds the source text expected for it; no case uses
    // found_in's prefix argument.
    struct Case {
        const char* name;
        // Lays out the prefix under home and anything naming it; gives the prefix.
        std::function<fs::path(const fs::path& home)> lay_out;
        std::function<std::string(const fs::path& home, const fs::path& prefix)> found_in;
    };
    const Case cases[] = {
        {"a Steam library on another disk",
         [](const fs::path& home) {
             const auto library = home / "mnt" / "games" / "SteamLibrary";
             // The newer form nests one block per library under a "path" key; block "0" is the
             // Steam folder itself, which has no compatdata here, so only the library on the other
             // disk yields a prefix.
             testing::write_file(home / ".local" / "share" / "Steam" / "steamapps" / "libraryfolders.vdf",
                                 "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                                     (home / ".local" / "share" / "Steam").string() +
                                     "\"\n\t\t\"label\"\t\t\"\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                                     library.string() +
                                     "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"2357570\"\t\t\"0\"\n\t\t}\n\t}\n}\n");
             return library / "steamapps" / "compatdata" / "2357570" / "pfx";
         },
         [](const fs::path& home, const fs::path&) {
             return "Proton's prefix in the Steam library " + (home / "mnt" / "games" / "SteamLibrary").string() +
                    ", named by " + (home / ".local" / "share" / "Steam" / "steamapps" / "libraryfolders.vdf").string();
         }},
        {"a Steam library in the older form of libraryfolders.vdf",
         [](const fs::path& home) {
             const auto library = home / "disk2" / "Steam";
             // The older form maps numbered keys straight to library paths; the numeric
             // TimeNextStatsReport entry adds no prefix, as the count of one below shows.
             testing::write_file(home / ".steam" / "steam" / "config" / "libraryfolders.vdf",
                                 "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1734170000\"\n\t\"1\"\t\t\"" +
                                     library.string() + "\"\n}\n");
             return library / "steamapps" / "compatdata" / "12" / "pfx";
         },
         [](const fs::path& home, const fs::path&) {
             return "Proton's prefix in the Steam library " + (home / "disk2" / "Steam").string() + ", named by " +
                    (home / ".steam" / "steam" / "config" / "libraryfolders.vdf").string();
         }},
        {"Snap's Steam",
         [](const fs::path& home) {
             return home / "snap" / "steam" / "common" / ".local" / "share" / "Steam" / "steamapps" / "compatdata" /
                    "3" / "pfx";
         },
         [](const fs::path& home, const fs::path&) {
             return "Proton's prefix in the Steam folder " +
                    (home / "snap" / "steam" / "common" / ".local" / "share" / "Steam").string();
         }},
        {"a CrossOver bottle", [](const fs::path& home) { return home / ".cxoffice" / "Battle.net"; },
         [](const fs::path&, const fs::path&) { return std::string("a CrossOver bottle"); }},
        {"a PlayOnLinux prefix", [](const fs::path& home) { return home / ".PlayOnLinux" / "wineprefix" / "WoW"; },
         [](const fs::path&, const fs::path&) { return std::string("a PlayOnLinux prefix"); }},
        {"a Lutris game file naming a prefix anywhere",
         [](const fs::path& home) {
             // Only game.prefix is taken, with "~" read as HOME; the wine section's prefix is not
             // the one expected.
             testing::write_file(home / ".config" / "lutris" / "games" / "battlenet-1734170000.yml",
                                 "game:\n  exe: /somewhere/Battle.net Launcher.exe\n  prefix: ~/elsewhere/battlenet\n"
                                 "game_slug: battlenet\nname: Battle.net\nrunner: wine\nwine:\n  prefix: /not/this\n");
             return home / "elsewhere" / "battlenet";
         },
         [](const fs::path& home, const fs::path&) {
             return "named by the Lutris game file " +
                    (home / ".config" / "lutris" / "games" / "battlenet-1734170000.yml").string();
         }},
        {"a game file in Lutris' newer data folder",
         [](const fs::path& home) {
             // A double-quoted prefix holding a space is read whole.
             testing::write_file(home / ".local" / "share" / "lutris" / "games" / "wow.yml",
                                 "game:\n  prefix: \"" + (home / "wine" / "wow prefix").string() + "\"\n");
             return home / "wine" / "wow prefix";
         },
         [](const fs::path& home, const fs::path&) {
             return "named by the Lutris game file " +
                    (home / ".local" / "share" / "lutris" / "games" / "wow.yml").string();
         }},
    };
    for (const auto& c : cases) {
        // Each case gets its own HOME, so no case sees another's files.
        SCOPED_TRACE(c.name);
        testing::TempDir home;
        const auto prefix = c.lay_out(home.path());
        make_prefix(prefix, system_reg(""));
        make_install(prefix / "drive_c" / "Program Files (x86)" / "World of Warcraft");
        const auto env = testing::fake_env({{"HOME", home.path().string()}});
        const auto prefixes = find_wine_prefixes(env);
        // ASSERT_EQ returns from the whole test, so one case finding no prefix ends the remaining
        // cases too.
        ASSERT_EQ(prefixes.size(), 1u);
        EXPECT_EQ(prefixes[0], WinePrefix(prefix, c.found_in(home.path(), prefix)));
        const auto result = search_wine_prefixes(prefixes);
        const auto* found = std::get_if<GameFound>(&result);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->first.game_folder, prefix / "drive_c" / "Program Files (x86)" / "World of Warcraft");
        // The install's source text wraps the prefix's own source text in parentheses after the
        // prefix path.
        EXPECT_EQ(found->first.source.text(), "a usual install folder in the Wine prefix " + prefix.string() + " (" +
                                                  c.found_in(home.path(), prefix) + ")");
    }
}

TEST_F(WinePrefixes, GameFilesThatNameNoUsablePrefixAreLeftOut) {
    // No files are made: the home path only serves to expand "~".
    const fs::path home = "/home/player";
    // Each game file's text paired with the prefix expected from it: a plain path, a single-quoted
    // one with CRLF line ends, and four that give nothing, since a prefix in the wine section, a
    // relative path, a file with no game section and empty text are each refused.
    const std::pair<const char*, std::optional<fs::path>> files[] = {
        {"game:\n  prefix: /games/wow\n", fs::path("/games/wow")},
        {"game:\r\n  prefix: '/games/my wow'\r\n", fs::path("/games/my wow")},
        {"game:\n  exe: x.exe\nwine:\n  prefix: /not/the/game\n", std::nullopt},
        {"game:\n  prefix: relative/wow\n", std::nullopt},
        {"name: no game section\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, prefix] : files) EXPECT_EQ(lutris_prefix(text, home), prefix) << text;
    // Only the "path" entry gives a library, with its \" escapes undone to plain quotes; "1" is
    // dropped because its value is relative, and "label" is not a path key even with an absolute
    // value.
    EXPECT_EQ(steam_libraries("\"path\"\t\"/mnt/a \\\"b\\\"\"\n\"1\" \"relative\"\n\"label\" \"/x\"\n"),
              (std::vector<fs::path>{"/mnt/a \"b\""}));
}

TEST_F(WineSearch, ThePrefixRegistryNamesTheInstall) {
    testing::TempDir home;
    const auto prefix = home / ".wine";
    // The registry's case need not be the disk's: Wine doesn't mind.
    make_prefix(prefix, system_reg(install_path("C:\\\\program files (x86)\\\\world of warcraft\\\\_retail_\\\\")));
    const auto game = prefix / "drive_c" / "Program Files (x86)" / "World of Warcraft";
    make_install(game);

    // search_this_system is given only HOME, so the prefix is found as ~/.wine, which the source
    // text calls Wine's own prefix.
    const auto result = search_this_system(testing::fake_env({{"HOME", home.path().string()}}));
    const auto* found = std::get_if<GameFound>(&result);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->first.game_folder, game);
    EXPECT_EQ(found->first.retail_folder, game / "_retail_");
    EXPECT_TRUE(found->first.logs_exists);
    EXPECT_TRUE(found->first.has_combat_logs);
    EXPECT_EQ(found->first.source.text(),
              "the Wine registry of " + prefix.string() +
                  " (Wine's own prefix), HKLM\\SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft "
                  "InstallPath");
    // The usual folder leads to the same install: found once.
    EXPECT_TRUE(found->others.empty());
    EXPECT_EQ(logs_folder_of(found->first), game / "_retail_" / "Logs");
}

TEST_F(WineSearch, RegistriesComeFirstThenUsualFoldersThenOtherDisks) {
    testing::TempDir home;
    // Lutris: no registry entry, the game in the usual folder, no dosdevices.
    const auto lutris = home / "Games" / "battlenet";
    make_prefix(lutris, system_reg(""), false);
    make_install(lutris / "drive_c" / "Program Files (x86)" / "World of Warcraft", "logs");
    // Steam's Proton: the launcher put the game elsewhere and says so.
    const auto proton = home / ".local" / "share" / "Steam" / "steamapps" / "compatdata" / "4" / "pfx";
    // Proton's registry names C:\Games\World of Warcraft\, outside the usual folders.
    make_prefix(proton, system_reg(install_path("C:\\\\Games\\\\World of Warcraft\\\\")));
    make_install(proton / "drive_c" / "Games" / "World of Warcraft");
    // A second disk with an install that only counts when nothing else is found.
    make_install(home / "disk" / "Games" / "World of Warcraft");
    // The d: link gives the proton prefix a second drive; the lutris prefix has no dosdevices, so
    // no other disk is searched in it.
    fs::create_directory_symlink(home / "disk", proton / "dosdevices" / "d:");

    // Lutris is listed first, yet the registry install of the second prefix leads: the kind of
    // source ranks above the order of the prefixes.
    const auto result = search_wine_prefixes({lutris, proton});
    const auto* found = std::get_if<GameFound>(&result);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->first.retail_folder, proton / "drive_c" / "Games" / "World of Warcraft" / "_retail_");
    EXPECT_EQ(found->first.source.kind, Kind::Registry);
    // Only the lutris install comes along in others; the install on the other disk is left out
    // while anything else is found.
    ASSERT_EQ(found->others.size(), 1u);
    EXPECT_EQ(found->others[0].retail_folder, lutris / "drive_c" / "Program Files (x86)" / "World of Warcraft" / "_retail_");
    EXPECT_EQ(found->others[0].source.text(), "a usual install folder in the Wine prefix " + lutris.string());
    // The logs folder follows the disk's lower-case "logs".
    EXPECT_EQ(logs_folder_of(found->others[0]), found->others[0].retail_folder / "logs");

    // Without those two, the other disk.
    fs::remove_all(lutris / "drive_c" / "Program Files (x86)");
    fs::remove_all(proton / "drive_c" / "Games");
    // With the registry's folder gone and the usual folders empty, the install behind d: is what
    // remains.
    const auto on_disk = search_wine_prefixes({lutris, proton});
    const auto* disk = std::get_if<GameFound>(&on_disk);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->first.retail_folder, home / "disk" / "Games" / "World of Warcraft" / "_retail_");
    EXPECT_EQ(disk->first.source.text(), "a usual install folder on another disk of the Wine prefix " + proton.string());
}

TEST_F(WineSearch, NotFoundListsWhatWasTriedInsideThePrefixes) {
    testing::TempDir home;
    const auto prefix = home / ".wine";
    make_prefix(prefix, system_reg(""));
    // The game folder has _classic_ but no _retail_, so it is not an install.
    fs::create_directories(prefix / "drive_c" / "Program Files" / "World of Warcraft" / "_classic_");

    const auto result = search_wine_prefixes({prefix});
    const auto* not_found = std::get_if<GameNotFound>(&result);
    ASSERT_NE(not_found, nullptr);
    const auto drive_c = prefix / "drive_c";
    // Every usual folder of drive_c is listed as tried, in the order searched, whether or not it
    // exists.
    EXPECT_EQ(not_found->tried,
              (std::vector<fs::path>{drive_c / "Program Files (x86)" / "World of Warcraft",
                                     drive_c / "Program Files" / "World of Warcraft", drive_c / "World of Warcraft",
                                     drive_c / "Games" / "World of Warcraft"}));
    // Only folders that exist but lack _retail_ land here.
    EXPECT_EQ(not_found->without_retail, std::vector<fs::path>{drive_c / "Program Files" / "World of Warcraft"});
    // An empty list of prefixes still gives a GameNotFound, not an error.
    EXPECT_TRUE(std::holds_alternative<GameNotFound>(search_wine_prefixes({})));
}

TEST_F(WineSearch, WindowsPathsMapIntoThePrefix) {
    testing::TempDir home;
    const auto prefix = home / "pfx";
    make_prefix(prefix);
    fs::create_directories(home / "mnt" / "Games");
    fs::create_directory_symlink(home / "mnt", prefix / "dosdevices" / "e:");
    // Drive letters and names match regardless of case: "C:" maps to drive_c, and "WINDOWS" is
    // matched to the existing windows folder.
    EXPECT_EQ(map_into_prefix(prefix, "C:\\windows\\..\\WINDOWS"), prefix / "drive_c" / "windows");
    // e: goes through its dosdevices link, "games" takes the disk's Games, and "World of
    // Warcraft", which doesn't exist, is kept as written.
    EXPECT_EQ(map_into_prefix(prefix, "e:/games/World of Warcraft"), home / "mnt" / "Games" / "World of Warcraft");
    // ".." stops at the drive's root, as on Windows, never climbing out of the prefix.
    EXPECT_EQ(map_into_prefix(prefix, "C:\\..\\..\\etc"), prefix / "drive_c" / "etc");
    // Three ".." steps from C:\windows would climb two past the root; they stop at drive_c, so the
    // path ends in drive_c/home/x.
    EXPECT_EQ(map_into_prefix(prefix, "C:\\windows\\..\\..\\..\\home\\x"), prefix / "drive_c" / "home" / "x");
    EXPECT_EQ(map_into_prefix(prefix, "e:/../../Games"), home / "mnt" / "Games");
    // F: has no dosdevices link, and a UNC path names no drive, so neither maps.
    EXPECT_EQ(map_into_prefix(prefix, "F:\\Games"), std::nullopt);
    EXPECT_EQ(map_into_prefix(prefix, "\\\\server\\share"), std::nullopt);
    // Drive roots come from the dosdevices links, upper-cased with a backslash; c: and e: are the
    // only links made here.
    EXPECT_EQ(prefix_drive_roots(prefix), (std::vector<std::string>{"C:\\", "E:\\"}));
}

}  // namespace
}  // namespace corvane
