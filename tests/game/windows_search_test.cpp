// The Windows search against a pretend registry, drive list and disk: Windows
// paths as text, handled the same way on every system.
#include "agent/game/windows_search.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "agent/game/win_path.h"
#include "tests/support/fake_env.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = SearchSource::Kind;

// The three install-path values, by the names the cases use.
std::map<std::string, RegistryValueName> registry_names = {
    {"wow6432", install_path_values[0]},
    {"wow", install_path_values[1]},
    {"uninstall", install_path_values[2]},
};

// Folders as a set of Windows paths; adding one adds its parents.
class FakeDisk {
public:
    // Every ancestor of each listed folder is inserted too: "C:\Games\WoW\_retail_" also makes
    // "C:\Games\WoW", "C:\Games" and "C:\" exist. The loop ends because parent gives nullopt at a
    // drive root.
    FakeDisk(const std::vector<std::string>& folders, const std::vector<std::string>& with_logs,
             std::map<std::string, std::string> canonical)
        : with_logs_(with_logs.begin(), with_logs.end()), canonical_(std::move(canonical)) {
        for (const auto& folder : folders) {
            for (std::optional<std::string> at = folder; at; at = win_path::parent(*at)) folders_.insert(*at);
        }
        // Logs folders are made to exist as well, so a case can name only its Logs folder.
        for (const auto& folder : with_logs) {
            for (std::optional<std::string> at = folder; at; at = win_path::parent(*at)) folders_.insert(*at);
        }
    }

    // The search's disk callbacks, all answered from these sets. Each one captures this, so the
    // FakeDisk must outlive what is returned; the test declares disk before checks in the same
    // scope.
    FolderChecks checks() const {
        return {
            .exists = [this](const fs::path& path) { return folders_.contains(path.string()); },
            .has_combat_logs = [this](const fs::path& folder) { return with_logs_.contains(folder.string()); },
            .canonical =
                [this](const fs::path& path) {
                    // A path with no entry is its own canonical form; an entry stands for a link
                    // that resolves to another folder.
                    auto found = canonical_.find(path.string());
                    return found == canonical_.end() ? path : fs::path(found->second);
                },
            .subfolders =
                [this](const fs::path& folder) {
                    // Scans every known folder for those directly under the one asked for, so the
                    // names come out in the set's sorted order.
                    std::vector<std::string> names;
                    for (const auto& each : folders_) {
                        if (win_path::parent(each) == folder.string()) names.emplace_back(win_path::last_component(each));
                    }
                    return names;
                },
            .child = [](const fs::path& folder, std::string_view name) { return fs::path(win_path::join(folder.string(), name)); },
        };
    }

private:
    // Every folder that exists, parents included.
    std::set<std::string> folders_;
    // The folders that report combat logs.
    std::set<std::string> with_logs_;
    // Link path to resolved path.
    std::map<std::string, std::string> canonical_;
};

// Fields a case leaves out stay empty. An empty found means the search must fail, and the test
// then compares only tried, without_retail and drive_listings.
struct Case {
    const char* name;
    std::map<std::string, std::string> registry;  // by the names above
    std::map<std::string, std::string> env;
    std::vector<std::string> drives;
    std::vector<std::string> folders;
    std::vector<std::string> with_logs;
    std::map<std::string, std::string> canonical;
    // Found: the retail folders in order, and the first one's game folder and source.
    std::vector<std::string> found;
    std::string first_game;
    // Compared only when something is found.
    SearchSource first_source{Kind::UsualFolder, "", "", ""};
    // Not found: what was tried, and the game folders without a retail folder.
    std::vector<std::string> tried;
    std::vector<std::string> without_retail;
    // How often the drive lister may run. The cases expect 0 when the registry or a usual folder
    // yields a retail folder, even with drives given, and 1 otherwise, never more.
    int drive_listings = 0;
};

// The expected source for a hit through one named registry value; at throws on a name not in
// registry_names.
SearchSource registry_source(const std::string& name) {
    const auto& value = registry_names.at(name);
    return {Kind::Registry, std::string(value.key), std::string(value.value_name), ""};
}

const SearchSource usual{Kind::UsualFolder, "", "", ""};
const SearchSource other_disk{Kind::OtherDisk, "", "", ""};

// The cases set out the search's rules. Registry values are trimmed of blanks and quotes, and a
// trailing separator is dropped. A classic folder leads to the retail folder beside it. Folders
// reached through links count once, by canonical path. An empty environment variable counts as
// unset, and the system drive stands in for it. Registry hits come before usual folders, and other
// disks keep the lister's order.
const Case cases[] = {
    {.name = "a quoted retail path with a trailing separator",
     .registry = {{"wow6432", "  \"C:\\Games\\World of Warcraft\\_retail_\\\"  "}},
     .folders = {"C:\\Games\\World of Warcraft\\_retail_"},
     .found = {"C:\\Games\\World of Warcraft\\_retail_"},
     .first_game = "C:\\Games\\World of Warcraft",
     .first_source = registry_source("wow6432")},
    {.name = "the classic folder leads to retail beside it",
     .registry = {{"wow", "D:\\WoW\\_classic_"}},
     .folders = {"D:\\WoW\\_retail_", "D:\\WoW\\_classic_"},
     .found = {"D:\\WoW\\_retail_"},
     .first_game = "D:\\WoW",
     .first_source = registry_source("wow")},
    {.name = "the game folder itself",
     .registry = {{"uninstall", "E:\\Blizzard\\World of Warcraft"}},
     .folders = {"E:\\Blizzard\\World of Warcraft\\_retail_"},
     .found = {"E:\\Blizzard\\World of Warcraft\\_retail_"},
     .first_game = "E:\\Blizzard\\World of Warcraft",
     .first_source = registry_source("uninstall")},
    {.name = "a game folder without retail is listed once however it is reached",
     .registry = {{"wow", "C:\\Link\\WoW"}, {"uninstall", "C:\\WoW"}},
     .folders = {"C:\\WoW", "C:\\Link\\WoW"},
     .canonical = {{"C:\\Link\\WoW", "C:\\WoW"}},
     .tried = {"C:\\Link\\WoW", "C:\\WoW"},
     .without_retail = {"C:\\Link\\WoW"},
     .drive_listings = 1},
    {.name = "two values naming the same folder",
     .registry = {{"wow6432", "C:\\WoW\\_retail_"}, {"wow", "C:\\WoW\\"}},
     .folders = {"C:\\WoW\\_retail_"},
     .found = {"C:\\WoW\\_retail_"},
     .first_game = "C:\\WoW",
     .first_source = registry_source("wow6432")},
    {.name = "two paths to one install",
     .registry = {{"wow6432", "C:\\WoW"}, {"uninstall", "C:\\Link\\WoW"}},
     .folders = {"C:\\WoW\\_retail_", "C:\\Link\\WoW\\_retail_"},
     .canonical = {{"C:\\Link\\WoW\\_retail_", "C:\\WoW\\_retail_"}},
     .found = {"C:\\WoW\\_retail_"},
     .first_game = "C:\\WoW",
     .first_source = registry_source("wow6432")},
    {.name = "the system drive stands in for an unset ProgramFiles(x86)",
     .env = {{"SystemDrive", "C:"}},
     .tried = {"C:\\Program Files (x86)\\World of Warcraft", "C:\\Program Files\\World of Warcraft"},
     .drive_listings = 1},
    {.name = "empty variables count as unset; the drive loses its separators",
     .env = {{"ProgramFiles(x86)", ""}, {"ProgramFiles", ""}, {"SystemDrive", "C:\\/"}},
     .tried = {"C:\\Program Files (x86)\\World of Warcraft", "C:\\Program Files\\World of Warcraft"},
     .drive_listings = 1},
    {.name = "the ProgramFiles variables",
     .env = {{"ProgramFiles(x86)", "D:\\Apps32"}, {"ProgramFiles", "D:\\Apps\\"}, {"SystemDrive", "C:"}},
     .folders = {"D:\\Apps\\World of Warcraft\\_retail_"},
     .with_logs = {"D:\\Apps\\World of Warcraft\\_retail_\\Logs"},
     .found = {"D:\\Apps\\World of Warcraft\\_retail_"},
     .first_game = "D:\\Apps\\World of Warcraft",
     .first_source = usual},
    {.name = "an install in a usual folder keeps other disks out of the search",
     .env = {{"SystemDrive", "C:"}},
     .drives = {"C:\\", "D:\\"},
     .folders = {"C:\\Program Files (x86)\\World of Warcraft\\_retail_", "D:\\World of Warcraft\\_retail_"},
     .found = {"C:\\Program Files (x86)\\World of Warcraft\\_retail_"},
     .first_game = "C:\\Program Files (x86)\\World of Warcraft",
     .first_source = usual},
    {.name = "registry places come before usual folders",
     .registry = {{"uninstall", "F:\\WoW"}},
     .env = {{"SystemDrive", "C:"}},
     .folders = {"F:\\WoW\\_retail_", "C:\\Program Files\\World of Warcraft\\_retail_"},
     .found = {"F:\\WoW\\_retail_", "C:\\Program Files\\World of Warcraft\\_retail_"},
     .first_game = "F:\\WoW",
     .first_source = registry_source("uninstall")},
    {.name = "other disks, in the lister's order",
     .drives = {"D:\\", "E:\\"},
     .folders = {"E:\\Games\\World of Warcraft\\_retail_", "D:\\World of Warcraft\\_retail_"},
     .found = {"D:\\World of Warcraft\\_retail_", "E:\\Games\\World of Warcraft\\_retail_"},
     .first_game = "D:\\World of Warcraft",
     .first_source = other_disk,
     .drive_listings = 1},
    {.name = "a disk with only classic on it",
     .env = {{"SystemDrive", "C:"}},
     .drives = {"C:\\", "D:\\"},
     .folders = {"D:\\World of Warcraft\\_classic_"},
     .tried = {"C:\\Program Files (x86)\\World of Warcraft", "C:\\Program Files\\World of Warcraft",
               "C:\\World of Warcraft", "C:\\Games\\World of Warcraft", "D:\\World of Warcraft",
               "D:\\Games\\World of Warcraft"},
     .without_retail = {"D:\\World of Warcraft"},
     .drive_listings = 1},
    {.name = "blank values and lone quotes give nothing",
     .registry = {{"wow6432", "  "}, {"wow", "\"\""}, {"uninstall", "\t\"\"\n"}},
     .drive_listings = 1},
};

// Each case gets fresh fakes; the registry and drive lister read the case through captures.
TEST(WindowsSearch, FindsTheGameAsTheRegistryUsualFoldersAndOtherDisksSay) {
    for (const auto& c : cases) {
        const FakeDisk disk(c.folders, c.with_logs, c.canonical);
        const auto checks = disk.checks();
        int listings = 0;
        // Answers only the (key, value name) pair of one of the case's named values, and returns
        // nullopt for any other pair, as a value that isn't set.
        const RegistryReader registry = [&](std::string_view key, std::string_view value_name) -> std::optional<std::string> {
            for (const auto& [name, text] : c.registry) {
                const auto& place = registry_names.at(name);
                if (place.key == key && place.value_name == value_name) return text;
            }
            return std::nullopt;
        };
        // Counts each call, so the test can check whether other disks were listed at all.
        const DriveLister drives = [&] {
            ++listings;
            return c.drives;
        };
        // The case's variables become the environment the search uses. For example, SystemDrive
        // "C:\/" is trimmed to "C:", which yields the two tried Program Files paths.
        const auto result = find_game(search_environment(testing::fake_env(c.env)), registry, drives, checks);
        // Checked before the found/not-found split, so every case is held to its listing count.
        EXPECT_EQ(listings, c.drive_listings) << c.name;

        if (c.found.empty()) {
            const auto* not_found = std::get_if<GameNotFound>(&result);
            ASSERT_NE(not_found, nullptr) << c.name;
            // tried lists every candidate game folder in the order checked. without_retail keeps
            // only the first path by which a folder without retail was reached, which is why
            // C:\WoW, canonical for C:\Link\WoW, isn't listed again.
            EXPECT_EQ(not_found->tried, std::vector<fs::path>(c.tried.begin(), c.tried.end())) << c.name;
            EXPECT_EQ(not_found->without_retail,
                      std::vector<fs::path>(c.without_retail.begin(), c.without_retail.end()))
                << c.name;
            continue;
        }
        const auto* found = std::get_if<GameFound>(&result);
        ASSERT_NE(found, nullptr) << c.name;
        // The first result and the others, flattened into one ordered list, so order and
        // duplicates are checked together.
        std::vector<std::string> retail = {found->first.retail_folder.string()};
        for (const auto& other : found->others) retail.push_back(other.retail_folder.string());
        EXPECT_EQ(retail, c.found) << c.name;
        EXPECT_EQ(found->first.game_folder, fs::path(c.first_game)) << c.name;
        EXPECT_EQ(found->first.source, c.first_source) << c.name;
        // Both flags come only from the case that puts combat logs in retail's Logs folder, so
        // they are true together or false together.
        const bool has_logs = !c.with_logs.empty();
        EXPECT_EQ(found->first.logs_exists, has_logs) << c.name;
        EXPECT_EQ(found->first.has_combat_logs, has_logs) << c.name;
    }
}

TEST(WindowsSearch, SourcesAreShownAsThePlayerReadsThem) {
    // The text is a fixed lead-in, then the key, a space and the value name.
    EXPECT_EQ(SearchSource(Kind::Registry, std::string(install_path_values[0].key), "InstallPath", "").text(),
              "the Windows registry, HKLM\\SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft InstallPath");
    EXPECT_EQ(usual.text(), "a usual install folder");
    EXPECT_EQ(other_disk.text(), "a usual install folder on another disk");
}

TEST(WinPath, JoinsAndSplitsWindowsPathsOnAnySystem) {
    EXPECT_EQ(win_path::join("C:\\", "Games"), "C:\\Games");
    EXPECT_EQ(win_path::join("C:\\Games\\", "\\WoW"), "C:\\Games\\WoW");
    // A forward slash is kept as written; join adds a backslash only between the parts.
    EXPECT_EQ(win_path::join("D:/Games", "WoW"), "D:/Games\\WoW");
    EXPECT_EQ(win_path::without_trailing_separators("C:\\Games\\\\"), "C:\\Games");
    // A drive root keeps its one separator.
    EXPECT_EQ(win_path::without_trailing_separators("C:\\"), "C:\\");
    EXPECT_EQ(win_path::last_component("C:\\Games\\_retail_\\"), "_retail_");
    // A drive root has no last component.
    EXPECT_EQ(win_path::last_component("C:\\"), "");
    EXPECT_EQ(win_path::parent("C:\\Games\\WoW\\"), "C:\\Games");
    EXPECT_EQ(win_path::parent("C:\\Games"), "C:\\");
    // nullopt at a drive root or for a lone name; this is what ends FakeDisk's parent loops.
    EXPECT_EQ(win_path::parent("C:\\"), std::nullopt);
    EXPECT_EQ(win_path::parent("WoW"), std::nullopt);
    EXPECT_EQ(win_path::drive_letter("d:\\x"), 'D');
    // The letter is upper-cased, and a UNC share has no drive letter.
    EXPECT_EQ(win_path::drive_letter("\\\\server\\share"), std::nullopt);
}

}  // namespace
}  // namespace corvane
