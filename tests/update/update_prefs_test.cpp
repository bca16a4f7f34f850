/*
 * Checks how update preferences are stored as updates.json in a config folder inside a temporary
 * directory. A missing file reads as the default Prefs, with automatic installing on. A write
 * produces indented JSON with the keys in a fixed order, reads back unchanged and leaves no other
 * file behind. A malformed file gives an error that starts with the file's path and names the
 * mismatched key and type, not the text that was found.
 */
#include "agent/update/update_prefs.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using testing::read_file;
using testing::write_file;

class UpdatePrefs : public ::testing::Test {
protected:
    testing::TempDir dir;
    // The config folder sits inside the fixture's temporary directory, so each test starts with no
    // updates.json.
    ConfigFolder folder{dir / "agent"};
    std::filesystem::path file() const { return dir / "agent" / "updates.json"; }
};

TEST_F(UpdatePrefs, NoFileMeansInstallingAutomatically) {
    auto prefs = read_prefs(folder);
    ASSERT_TRUE(prefs.ok()) << prefs.error().text;
    EXPECT_EQ(prefs.value(), Prefs{});
    EXPECT_TRUE(prefs->automatic);
}

TEST_F(UpdatePrefs, WritesIndentedJsonInItsOrderAndReadsItBack) {
    ASSERT_TRUE(write_prefs(folder, Prefs{false, "0.11.0", std::nullopt}).ok());
    // Keys come out as automatic, installing, failed, in the order the Prefs fields are given by
    // position, and an empty optional is written as null rather than left out.
    EXPECT_EQ(read_file(file()), "{\n  \"automatic\": false,\n  \"installing\": \"0.11.0\",\n  \"failed\": null\n}\n");
    EXPECT_EQ(read_prefs(folder).value(), (Prefs{false, "0.11.0", std::nullopt}));
    ASSERT_TRUE(write_prefs(folder, Prefs{true, std::nullopt, "0.11.0"}).ok());
    EXPECT_EQ(read_prefs(folder).value(), (Prefs{true, std::nullopt, "0.11.0"}));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "agent"), {}), 1);
}

TEST_F(UpdatePrefs, ADamagedFileIsAnErrorThatNamesTheFileNotItsText) {
    const std::string path = file().string();
    struct Case {
        std::string text;
        std::string error_end;  // after "{path}: "
    };
    const std::vector<Case> cases{
        {"[]", "the file should be an object, not a list"},
        {R"({"automatic": "yes-please"})", "automatic should be true or false, not a string"},
        {R"({"installing": 11})", "installing should be a string, not a number"},
        {R"({"failed": {"v": "x"}})", "failed should be a string, not an object"},
    };
    for (const auto& c : cases) {
        write_file(file(), c.text);
        auto prefs = read_prefs(folder);
        ASSERT_FALSE(prefs.ok()) << c.text;
        EXPECT_EQ(prefs.error().text, path + ": " + c.error_end);
    }
    // A truncated document fails to parse; only the path prefix is checked, because the rest of
    // the message is the JSON reader's own wording.
    write_file(file(), "{\"automatic\": tru");
    auto cut = read_prefs(folder);
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(cut.error().text.starts_with(path + ": ")) << cut.error().text;
    // Unknown keys and nulls are fine.
    write_file(file(), R"({"automatic": null, "installing": null, "later": [1]})");
    EXPECT_EQ(read_prefs(folder).value(), Prefs{});
}

}  // namespace
}  // namespace corvane
