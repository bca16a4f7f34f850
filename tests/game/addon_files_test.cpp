// The addon as built into the program: the files of the source tree, byte
// for byte, with the CRLF line ends the game's files use.
#include "agent/game/addon_files.h"

#include <gtest/gtest.h>

#include "agent/game/addon_installer.h"
#include "agent/game/toc_fields.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

TEST(BuiltInAddon, HoldsTheSourceFilesByteForByteInInstallOrder) {
    const auto& files = built_in_addon_files();
    // Exactly three files in this order; the install test further down shows a write failure on
    // Corvane.lua leaves CharacterData.lua unwritten, which follows this order.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "Corvane.lua");
    EXPECT_EQ(files[1].name, "CharacterData.lua");
    EXPECT_EQ(files[2].name, "Corvane.toc");
    for (const auto& file : files) {
        // Compared with the file of the same name in the source tree, so a source file saved with
        // bare LF line ends fails here as well as in the CRLF test.
        const auto source = testing::read_file(std::filesystem::path(CORVANE_ADDON_SOURCE_DIR) / file.name);
        EXPECT_EQ(file.text, source) << file.name;
    }
}

TEST(BuiltInAddon, EveryLineEndsInCrLfIncludingTheLast) {
    for (const auto& file : built_in_addon_files()) {
        const std::string_view text = file.text;
        // The last line needs its CRLF too, so text that ends without a line end, or with a bare
        // LF, fails before the scan.
        ASSERT_TRUE(text.ends_with("\r\n")) << file.name;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                // Each LF must follow a CR; testing i > 0 first keeps an LF at the very start from
                // reading before the text.
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << file.name << " has a bare LF at " << i;
            }
            if (text[i] == '\r') {
                // Each CR must be followed by an LF; the i + 1 bound means a lone CR as the last
                // byte counts as bare.
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << file.name << " has a bare CR at " << i;
            }
        }
    }
}

TEST(BuiltInAddon, TheTocIsTheOneTheGameReads) {
    // The whole .toc is compared: the installer tests take the X-Corvane-Addon line as the mark of
    // this addon, and they build older and newer copies by editing this text.
    EXPECT_EQ(built_in_addon_files()[2].text,
              "## Interface: 120100\r\n"
              "## Title: Corvane\r\n"
              "## Notes: Turns combat logging on in dungeons and raids, and keeps a record of your characters' bags, "
              "bank, vault, and currencies, for Corvane.\r\n"
              "## Author: Corvane\r\n"
              "## Version: 1.2.1\r\n"
              "## SavedVariables: CorvaneDB\r\n"
              "## X-Corvane-Addon: logging, character-data\r\n"
              "\r\n"
              "Corvane.lua\r\n"
              "CharacterData.lua\r\n");
    // Must match the Version line above; the installer tests swap the string 1.2.1 in the built-in
    // .toc to make other versions, so both must change together.
    EXPECT_EQ(built_in_addon_version(), "1.2.1");
}

}  // namespace
}  // namespace corvane
