/*
 * Returns the text of the addon's SavedVariables file. With a file path set at build time it reads
 * that file. Otherwise it runs the Lua 5.1 interpreter on the addon tests' script, passing the
 * addon source and an output path in a temporary folder, and reads what the script wrote.
 */
#include "tests/support/addon_saved_variables.h"

#include <gtest/gtest.h>

#include "agent/base/text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

std::string addon_saved_variables() {
#ifdef CORVANE_ADDON_SAVED_VARIABLES_FILE
    const auto built = utf8_path(CORVANE_ADDON_SAVED_VARIABLES_FILE);
    EXPECT_TRUE(std::filesystem::exists(built)) << path_text(built);
    // When the file is missing the test is marked failed, yet an empty string is still returned.
    return std::filesystem::exists(built) ? read_file(built) : std::string();
#else
    TempDir dir;
    const auto file = dir / "Corvane.lua";
    const auto run = run_program(
        CORVANE_LUA51,
        {std::string(CORVANE_ADDON_TESTS_DIR) + "/saved_variables_file.lua", CORVANE_ADDON_SOURCE_DIR, file.string()},
        {}, std::chrono::seconds(60));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // A failed run is reported with its output, and whatever file exists is still read.
    return std::filesystem::exists(file) ? read_file(file) : std::string();
#endif
}

}  // namespace corvane::testing
