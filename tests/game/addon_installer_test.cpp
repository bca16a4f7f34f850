// The installer on a game folder in a temp folder: where the addon goes,
// how what's there is told, writing it, and what it refuses to touch.
#include "agent/game/addon_installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "agent/game/addon_files.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::write_file;
using Kind = AddonState::Kind;

// The names in a folder as the disk spells them: on a disk that ignores case
// (Windows') a name asked for in another case exists too, so only the
// listing tells which spelling is there.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so the result doesn't depend on the order in which the disk lists entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives an empty string when no built-in file has that name, so a misspelled name shows up as
// empty text, not as a failure.
std::string built_in(std::string_view name) {
    for (const auto& file : built_in_addon_files()) {
        if (file.name == name) return std::string(file.text);
    }
    return {};
}

std::string toc_with(std::string_view from, std::string_view to) {
    std::string toc = built_in("Corvane.toc");
    // Only the first match is replaced; if from isn't there, find gives npos and replace throws
    // std::out_of_range, which fails the calling test.
    toc.replace(toc.find(from), from.size(), to);
    return toc;
}

// Members are set up in declaration order: the temp folder first, then the game folder in it, then
// the Corvane folder under its AddOns, spelled the way the installer spells it by default.
class Installer : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::GameFolder game{dir.path()};
    std::filesystem::path corvane = game.addons / "Corvane";

    // Leaves exactly what a finished install leaves.
    void put_built_in_files(const std::filesystem::path& folder) {
        for (const auto& file : built_in_addon_files()) write_file(folder / file.name, file.text);
    }
    // Searches the whole AddOns tree for the .corvane-partial suffix that a cut-short write leaves
    // behind; true means an install left a half-written file.
    bool leftovers() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game.addons)) {
            if (entry.path().string().ends_with(".corvane-partial")) return true;
        }
        return false;
    }
};

TEST_F(Installer, TheAddOnsFolderComesFromTheLogsFolderInRetail) {
    // A trailing separator gives the same answer, and _RETAIL_ in capitals is still taken as the
    // retail folder.
    EXPECT_EQ(addons_folder_of(game.logs).value(), game.addons);
    EXPECT_EQ(addons_folder_of(game.logs / "").value(), game.addons);
    EXPECT_EQ(addons_folder_of(dir / "World of Warcraft" / "_RETAIL_" / "Logs").value(),
              dir / "World of Warcraft" / "_RETAIL_" / "Interface" / "AddOns");

    // A copy of the logs elsewhere has no AddOns folder.
    const auto copy = dir / "Backups" / "Logs";
    // A folder named Logs isn't enough: with no _retail_ parent the lookup fails and names the
    // path it was given.
    auto refused = addons_folder_of(copy);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, copy.string() + " isn't in the game's _retail_ folder");

    // On a case-sensitive disk the game's folders may be spelled otherwise.
    std::filesystem::remove_all(game.retail / "Interface");
    // Once the usual spelling is gone, the answer is the spelling found on disk, interface/Addons,
    // not the default Interface/AddOns.
    std::filesystem::create_directories(game.retail / "interface" / "Addons");
    EXPECT_EQ(addons_folder_of(game.logs).value(), game.retail / "interface" / "Addons");
}

TEST_F(Installer, TellsTheStateOfWhatIsThere) {
    // Each case gives one layout, the state and version expected, and the sentence the player
    // sees.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        AddonState state;
        const char* text;
    };
    const std::vector<Case> cases{
        {"nothing", [] {}, {Kind::NotInstalled, ""}, "not installed"},
        {"an empty folder", [&] { std::filesystem::create_directories(corvane); }, {Kind::NotInstalled, ""},
         "not installed"},
        {"the built-in files", [&] { put_built_in_files(corvane); }, {Kind::Current, "1.2.1"},
         "version 1.2.1 (current)"},
        {"one byte changed in CharacterData.lua",
         [&] {
             put_built_in_files(corvane);
             std::string changed = built_in("CharacterData.lua");
             // One changed byte makes it outdated while the version still reads 1.2.1, so the
             // state depends on the files' bytes, not on the .toc alone.
             changed[10] = 'X';
             write_file(corvane / "CharacterData.lua", changed);
         },
         {Kind::Outdated, "1.2.1"}, "version 1.2.1, needs updating"},
        {"a file missing",
         [&] {
             put_built_in_files(corvane);
             // One built-in file missing is enough to count as outdated.
             std::filesystem::remove(corvane / "Corvane.lua");
         },
         {Kind::Outdated, "1.2.1"}, "version 1.2.1, needs updating"},
        {"an older version",
         [&] {
             put_built_in_files(corvane);
             write_file(corvane / "Corvane.toc", toc_with("1.2.1", "1.2.0"));
         },
         {Kind::Outdated, "1.2.0"}, "version 1.2.0, needs updating"},
        {"no version",
         [&] {
             put_built_in_files(corvane);
             // With the Version line gone the version is empty, and the sentence leaves it out.
             write_file(corvane / "Corvane.toc", toc_with("## Version: 1.2.1\r\n", ""));
         },
         {Kind::Outdated, ""}, "installed, needs updating"},
        {"a newer version",
         [&] {
             put_built_in_files(corvane);
             // 1.3.0 compares above 1.2.1, so the copy there is newer; the refusal test shows
             // install leaves such a copy alone.
             write_file(corvane / "Corvane.toc", toc_with("1.2.1", "1.3.0"));
         },
         {Kind::Newer, "1.3.0"}, "version 1.3.0 (newer than this one)"},
        {"a version that doesn't compare",
         [&] {
             put_built_in_files(corvane);
             // A version that doesn't compare with 1.2.1 is counted as newer, so it is left as it
             // is, not written over.
             write_file(corvane / "Corvane.toc", toc_with("1.2.1", "1.2.1-beta"));
         },
         {Kind::Newer, "1.2.1-beta"}, "version 1.2.1-beta (newer than this one)"},
        {"the marker in capitals",
         [&] {
             put_built_in_files(corvane);
             // The marker is found in capitals too, so the folder still counts as this addon; it
             // is outdated only because its .toc bytes differ.
             write_file(corvane / "Corvane.toc", toc_with("## X-Corvane-Addon:", "## X-CORVANE-ADDON:"));
         },
         {Kind::Outdated, "1.2.1"}, "version 1.2.1, needs updating"},
        {"a .toc without the marker",
         [&] {
             put_built_in_files(corvane);
             // Without the marker line the .toc is taken as another addon's, even though every
             // other file matches the built-in ones.
             write_file(corvane / "Corvane.toc", toc_with("## X-Corvane-Addon: logging, character-data\r\n", ""));
         },
         {Kind::OtherAddon, ""}, "another addon named Corvane is there"},
        {"our main file without a .toc",
         [&] {
             put_built_in_files(corvane);
             // With no .toc, Corvane.lua alone marks the folder as this addon's; no version can be
             // read.
             std::filesystem::remove(corvane / "Corvane.toc");
         },
         {Kind::Outdated, ""}, "installed, needs updating"},
        {"files without a .toc or Corvane.lua",
         [&] {
             write_file(corvane / "Core.lua", "-- someone else's\r\n");
             // With neither a .toc nor Corvane.lua, the files are taken as another addon's.
             write_file(corvane / "Corvane.xml", "<Ui/>\r\n");
         },
         {Kind::OtherAddon, ""}, "another addon named Corvane is there"},
        {"a .toc that can't be read",
         [&] {
             put_built_in_files(corvane);
             std::filesystem::remove(corvane / "Corvane.toc");
             // A folder where the .toc should be can't be read, and that counts as another addon,
             // not as an error.
             std::filesystem::create_directories(corvane / "Corvane.toc" / "inside");
         },
         {Kind::OtherAddon, ""}, "another addon named Corvane is there"},
        {"a file named Corvane", [&] { write_file(corvane, "not a folder"); }, {Kind::OtherAddon, ""},
         "another addon named Corvane is there"},
        {"the built-in files in folders spelled otherwise",
         [&] {
             // Folder and file names match in any case: a lowercase folder with corvane.toc and
             // CORVANE.LUA still reads as current.
             write_file(game.addons / "corvane" / "corvane.toc", built_in("Corvane.toc"));
             write_file(game.addons / "corvane" / "CORVANE.LUA", built_in("Corvane.lua"));
             write_file(game.addons / "corvane" / "CharacterData.lua", built_in("CharacterData.lua"));
         },
         {Kind::Current, "1.2.1"}, "version 1.2.1 (current)"},
    };
    for (const auto& c : cases) {
        // Removed and made again each round, so no case's files carry into the next.
        std::filesystem::remove_all(game.addons);
        std::filesystem::create_directories(game.addons);
        c.arrange();
        const AddonState state = tell_addon_state(game.addons);
        EXPECT_EQ(state, c.state) << c.what;
        EXPECT_EQ(state.text(), c.text) << c.what;
        // addon_outdated must agree with tell_addon_state: true for Outdated and for no other
        // kind.
        EXPECT_EQ(addon_outdated(game.addons), c.state.kind == Kind::Outdated) << c.what;
    }
}

TEST_F(Installer, WritesTheBuiltInFilesAndLeavesNothingHalfWritten) {
    // Into an AddOns folder with no Corvane folder yet, the install returns the folder it wrote.
    auto installed = install_addon(game.addons);
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(*installed, corvane);
    for (const auto& file : built_in_addon_files()) EXPECT_EQ(read_file(corvane / file.name), file.text) << file.name;
    EXPECT_EQ(tell_addon_state(game.addons).kind, Kind::Current);
    EXPECT_FALSE(leftovers());

    // A current addon is written again; an outdated or changed one is put right,
    // and a partial file left by an install that was cut short goes.
    write_file(corvane / "Corvane.toc", toc_with("1.2.1", "1.1.0"));
    write_file(corvane / "CharacterData.lua", "-- changed\r\n");
    // The same name as a file being installed plus the partial suffix, as a write that was cut
    // short leaves it.
    write_file(corvane / "Corvane.lua.corvane-partial", "-- cut short");
    write_file(corvane / "Notes.txt", "the player's own file");
    // This second install runs over an older .toc, a changed file, a partial file and a file of
    // the player's own.
    ASSERT_TRUE(install_addon(game.addons));
    EXPECT_EQ(tell_addon_state(game.addons).kind, Kind::Current);
    EXPECT_FALSE(leftovers());
    // Files that aren't built-in are kept: only the built-in files' names are written.
    EXPECT_EQ(read_file(corvane / "Notes.txt"), "the player's own file");
}

TEST_F(Installer, AnAddOnsFolderNotYetThereIsMade) {
    // Removing Interface takes AddOns with it, yet the install still succeeds.
    std::filesystem::remove_all(game.retail / "Interface");
    ASSERT_TRUE(install_addon(game.addons));
    EXPECT_EQ(tell_addon_state(game.addons).kind, Kind::Current);
}

TEST_F(Installer, WritesIntoTheFolderTheGameAlreadyHasWhateverItsCase) {
    // An existing lowercase folder and file are written into; the listing is used because on a
    // disk that ignores case an existence check would find both spellings.
    write_file(game.addons / "corvane" / "corvane.lua", "-- old\r\n");
    auto installed = install_addon(game.addons);
    ASSERT_TRUE(installed);
    EXPECT_EQ(*installed, game.addons / "corvane");
    const auto addons = names_in(game.addons);
    EXPECT_EQ(std::count(addons.begin(), addons.end(), "corvane"), 1);
    EXPECT_EQ(std::count(addons.begin(), addons.end(), "Corvane"), 0);
    EXPECT_EQ(read_file(game.addons / "corvane" / "corvane.lua"), built_in("Corvane.lua"));
    const auto files = names_in(game.addons / "corvane");
    EXPECT_EQ(std::count(files.begin(), files.end(), "corvane.lua"), 1);
    EXPECT_EQ(std::count(files.begin(), files.end(), "Corvane.lua"), 0);
    EXPECT_EQ(tell_addon_state(game.addons).kind, Kind::Current);
}

TEST_F(Installer, RefusesToTouchAnotherAddonOrANewerOne) {
    // Neither a .toc nor Corvane.lua is there, so the folder is another addon's: the install fails
    // and writes nothing into it.
    write_file(corvane / "Core.lua", "-- someone else's\r\n");
    auto other = install_addon(game.addons);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().text, corvane.string() + " holds another addon named Corvane: it's left as it is");
    EXPECT_FALSE(std::filesystem::exists(corvane / "Corvane.lua"));

    // The second half: the built-in files, but with a .toc naming 1.3.0 and a Corvane.lua of its
    // own.
    std::filesystem::remove_all(corvane);
    put_built_in_files(corvane);
    const std::string newer = toc_with("1.2.1", "1.3.0");
    write_file(corvane / "Corvane.toc", newer);
    write_file(corvane / "Corvane.lua", "-- 1.3.0\r\n");
    auto refused = install_addon(game.addons);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, corvane.string() + " holds a newer version (1.3.0): it's left as it is");
    // The refusal leaves both files byte for byte.
    EXPECT_EQ(read_file(corvane / "Corvane.toc"), newer);
    EXPECT_EQ(read_file(corvane / "Corvane.lua"), "-- 1.3.0\r\n");
}

TEST_F(Installer, RefusesAFolderOutsideTheGamesRetailFolder) {
    // A path ending in Interface/AddOns isn't enough without a game retail folder above it; unlike
    // a missing AddOns folder in the game, nothing is made here.
    for (const auto& addons : {dir / "Backups" / "Interface" / "AddOns",
                               // named right, but not there
                               dir / "Elsewhere" / "_retail_" / "Interface" / "AddOns"}) {
        auto refused = install_addon(addons);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, addons.string() + " isn't in the game's _retail_ folder");
        EXPECT_FALSE(std::filesystem::exists(addons));
    }
    // The entry point that starts from a Logs folder refuses in the same words.
    auto from_logs = install_addon_for_logs_folder(dir / "Backups" / "Logs");
    ASSERT_FALSE(from_logs);
    EXPECT_EQ(from_logs.error().text, (dir / "Backups" / "Logs").string() + " isn't in the game's _retail_ folder");
}

TEST_F(Installer, AFileThatCantBeWrittenStopsTheInstallAndRemovesItsPartialFile) {
    // The changed file makes the addon outdated, so the install goes on to write.
    put_built_in_files(corvane);
    write_file(corvane / "CharacterData.lua", "-- changed\r\n");
    // A folder where a file should be can't be renamed over, even by an administrator.
    std::filesystem::remove(corvane / "Corvane.lua");
    // A non-empty folder now takes the place of Corvane.lua.
    write_file(corvane / "Corvane.lua" / "kept.txt", "x");
    auto failed = install_addon(game.addons);
    ASSERT_FALSE(failed);
    // The text joins the path with the system's own words for the error, which differ by platform.
    EXPECT_EQ(failed.error().text, "writing " + (corvane / "Corvane.lua").string() + ": " +
                                       // ERROR_ACCESS_DENIED on Windows
                                       testing::system_error_words(EISDIR, 5));
    // The failed write's partial file is gone.
    EXPECT_FALSE(leftovers());
    // It stopped at the first failure: the next file wasn't written.
    EXPECT_EQ(read_file(corvane / "CharacterData.lua"), "-- changed\r\n");
    // Still outdated, since the changed CharacterData.lua was left as it was.
    EXPECT_EQ(tell_addon_state(game.addons).kind, Kind::Outdated);
}

}  // namespace
}  // namespace corvane
