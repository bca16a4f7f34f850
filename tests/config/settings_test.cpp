/*
 * Tests the settings store. read_settings turns settings.json in a ConfigFolder into Settings, and
 * a missing file gives the defaults. save_settings writes the settings back, or deletes the file
 * when every value is a default. Unknown keys from the file are kept and written after the known
 * ones. Failures are a SettingsError whose kind is Parse or Read and whose text names the file.
 */
#include "agent/config/settings.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "agent/base/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

class SettingsStore : public ::testing::Test {
protected:
    TempDir dir;
    ConfigFolder folder{dir.path() / "agent"};
    std::filesystem::path file = dir.path() / "agent" / "settings.json";
};

TEST_F(SettingsStore, AMissingFileIsTheDefaults) {
    auto read = read_settings(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), Settings{});
    // Reading never creates the folder.
    EXPECT_FALSE(std::filesystem::exists(folder.location.value()));
}

TEST_F(SettingsStore, DefaultsOnlyReadAsDefaultsAndSavingThemDeletesTheFile) {
    // welcomed false equals the default, so this file reads as Settings{} and saving it removes
    // the file. Saving defaults again with no file present still succeeds.
    write_file(file, R"({"welcomed": false})");
    auto read = read_settings(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), Settings{});
    ASSERT_TRUE(save_settings(folder, read.value()));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Already gone counts as success.
    EXPECT_TRUE(save_settings(folder, Settings{}));
}

TEST_F(SettingsStore, WritesKnownKeysInOrderThenOtherKeysInKeyOrder) {
    // The file lists zeta before theme. They come back after the known keys in key order: theme,
    // then zeta.
    write_file(file, R"({"zeta": [1, 2], "theme": "dark", "welcomed": true})");
    auto read = read_settings(folder);
    ASSERT_TRUE(read);
    Settings settings = read.value();
    // A full path on this system, and how JSON writes it.
    const char* logs = testing::if_windows("C:\\Games\\World of Warcraft\\_retail_\\Logs",
                                           "/games/World of Warcraft/_retail_/Logs");
    // On Windows each backslash is doubled as the JSON escape. Elsewhere the path is written
    // unchanged.
    const std::string logs_json = testing::if_windows<std::string>(
        "C:\\\\Games\\\\World of Warcraft\\\\_retail_\\\\Logs", logs);
    settings.logs_folder = utf8_path(logs);
    settings.upload_paused = true;
    settings.start_at_login_applied = true;
    // Zero is written out, so 0 isn't treated as an absent value.
    settings.archive_after_minutes = 0;
    settings.setup_check = true;
    settings.share_character_data = false;
    settings.addon_consent = AddonConsent{2, "2026-08-18", "2026-09-01"};
    settings.addon_declined = true;
    ASSERT_TRUE(save_settings(folder, settings));
    EXPECT_EQ(read_file(file), R"({
  "logs_folder": ")" + logs_json + R"(",
  "upload_paused": true,
  "start_at_login_applied": true,
  "archive_after_minutes": 0,
  "welcomed": true,
  "setup_check": true,
  "share_character_data": false,
  "addon_consent": {
    "revision": 2,
    "agreed_on": "2026-08-18",
    "withdrawn_on": "2026-09-01"
  },
  "addon_declined": true,
  "theme": "dark",
  "zeta": [
    1,
    2
  ]
}
)");
    auto again = read_settings(folder);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), settings);
}

TEST_F(SettingsStore, TheThreeValuesOfSharingSurvive) {
    // Unset, true and false must each round-trip. welcomed is set so the unset case isn't all
    // defaults, which would delete the file.
    for (std::optional<bool> share : {std::optional<bool>(), std::optional(true), std::optional(false)}) {
        Settings settings;
        settings.share_character_data = share;
        settings.welcomed = true;
        ASSERT_TRUE(save_settings(folder, settings));
        auto read = read_settings(folder);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->share_character_data, share);
    }
}

TEST_F(SettingsStore, AWrongShapeMakesTheWholeFileUnreadable) {
    struct Case {
        std::string content;
        const char* detail;
    };
    // -5 and 7.5 fall outside the unsigned 64-bit range. Revision 4294967296 is one above the
    // 32-bit maximum. Empty and relative folders are refused.
    const Case cases[] = {
        {R"({"upload_paused": "yes"})", "upload_paused should be true or false, not a string"},
        {R"([1, 2])", "the settings should be an object, not a list"},
        {R"({"archive_after_minutes": -5})", "archive_after_minutes should be a whole number from 0 to 18446744073709551615, not that number"},
        {R"({"archive_after_minutes": 7.5})", "archive_after_minutes should be a whole number from 0 to 18446744073709551615, not that number"},
        {R"({"addon_consent": {"revision": 2}})", "missing field agreed_on"},
        {R"({"addon_consent": {"revision": 4294967296, "agreed_on": "2026-08-18"}})",
         "revision should be a whole number from 0 to 4294967295, not that number"},
        {R"({"addon_consent": {"revision": 2, "agreed_on": "yesterday"}})",
         "agreed_on should be a date like 2026-08-18"},
        {R"({"logs_folder": ""})", "logs_folder should be the full path of a folder"},
        {R"({"logs_folder": "Logs"})", "logs_folder should be the full path of a folder"},
        {R"({"logs_folder": "../World of Warcraft/_retail_/Logs"})", "logs_folder should be the full path of a folder"},
        // Nested deeper than any settings file needs: refused before anything recurses into it.
        {"{\"other\": " + std::string(60000, '[') + std::string(60000, ']') + "}", "nested deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        write_file(file, c.content);
        auto read = read_settings(folder);
        ASSERT_FALSE(read) << c.content;
        EXPECT_EQ(read.error().kind, SettingsError::Kind::Parse);
        EXPECT_EQ(read.error().text(),
                  file.string() + " isn't a settings file this agent can read (" + c.detail +
                      "): fix it, or run corvane-agent folder --clear");
        // A broken file stays as it is.
        EXPECT_EQ(read_file(file), c.content);
    }
}

TEST_F(SettingsStore, NotJsonIsAParseErrorToo) {
    write_file(file, "{not json");
    auto read = read_settings(folder);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, SettingsError::Kind::Parse);
}

TEST_F(SettingsStore, AFileThatCantBeReadIsAReadError) {
    // A directory at the file's path makes reading fail with the system's error words after the
    // path.
    std::filesystem::create_directories(file);
    auto read = read_settings(folder);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), file.string() + ": Is a directory");
}

TEST_F(SettingsStore, AFolderPathThatIsntUnicodeCantBeSaved) {
    Settings settings;
    // A path that isn't Unicode fails before anything is written, so no file appears.
    settings.logs_folder = testing::path_that_isnt_unicode();
    auto saved = save_settings(folder, settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), "can't write the settings: path contains invalid UTF-8 characters");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsStore, AFolderThatCantBeMadeIsAReadErrorOnTheFolder) {
    write_file(dir / "blocker", "a file where a folder should be");
    ConfigFolder blocked{dir / "blocker" / "agent"};
    Settings settings;
    settings.welcomed = true;
    // welcomed is set so the settings aren't all defaults, and saving has to make the folder.
    auto saved = save_settings(blocked, settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, SettingsError::Kind::Read);
    EXPECT_EQ(saved.error().text(), (dir / "blocker" / "agent").string() + ": " +
                                        // ERROR_PATH_NOT_FOUND on Windows
                                        testing::system_error_words(ENOTDIR, 3));
}

TEST(SettingsWithoutFolder, EveryOperationNamesTheVariable) {
    // A default ConfigFolder has no location. Reading and saving both fail with text pointing at
    // CORVANE_CONFIG_DIR.
    ConfigFolder none{};
    EXPECT_EQ(read_settings(none).error().text(), "no config folder on this system: set CORVANE_CONFIG_DIR");
    EXPECT_EQ(save_settings(none, Settings{}).error().text(), "no config folder on this system: set CORVANE_CONFIG_DIR");
}

}  // namespace
}  // namespace corvane
