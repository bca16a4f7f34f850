/*
 * Tests that the agent's config, sign-in and log folders resolve from the environment, and that
 * the folders it creates are owner-only. The resolve functions read a fake environment.
 * save_settings, save_credentials and write_names_file then create real folders under a temp
 * folder while the umask is cleared.
 */
#include "agent/config/config_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include "agent/config/credentials.h"
#include "agent/config/settings.h"
#include "agent/upload/names_file.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using testing::fake_env;

TEST(ConfigFolders, TheVariableMovesBothFolders) {
    auto env = fake_env({{"CORVANE_CONFIG_DIR", "/tmp/dev"}, {"HOME", "/home/p"}});
    // CORVANE_CONFIG_DIR puts settings and sign-ins in the same <dir>/agent folder, with logs in a
    // logs subfolder of the config folder.
    EXPECT_EQ(resolve_config_folder(env).location, std::filesystem::path("/tmp/dev/agent"));
    EXPECT_EQ(resolve_credentials_folder(env).location, std::filesystem::path("/tmp/dev/agent"));
    EXPECT_EQ(log_folder(resolve_config_folder(env)), std::filesystem::path("/tmp/dev/agent/logs"));
}

TEST(ConfigFolders, AnEmptyVariableCountsAsUnset) {
    auto env = fake_env({{"CORVANE_CONFIG_DIR", ""}, {"HOME", "/home/p"}});
    auto unset = fake_env({{"HOME", "/home/p"}});
    EXPECT_EQ(resolve_config_folder(env).location, resolve_config_folder(unset).location);
    EXPECT_EQ(resolve_credentials_folder(env).location, resolve_credentials_folder(unset).location);
    // Windows asks the system for its known folders, whatever the environment says.
    if (!testing::on_windows) {
        // Without the variable, settings go under HOME/.local/share and sign-ins under
        // HOME/.config.
        EXPECT_EQ(resolve_config_folder(env).location, std::filesystem::path("/home/p/.local/share/corvane/agent"));
        EXPECT_EQ(resolve_credentials_folder(env).location, std::filesystem::path("/home/p/.config/corvane/agent"));
    }
}

// Under umask 000 another local user could otherwise put a sign-in file of
// their own into a folder the agent made.
TEST(ConfigFolders, FoldersTheAgentMakesAreTheOwnersAloneWhateverTheUmask) {
    testing::TempDir dir;
    // umask is process-wide, so it is restored before any ASSERT can return early. That is why the
    // save results are first kept in bools.
    const mode_t before = ::umask(0);
    const auto settings_folder = dir / "home" / "config" / "corvane";
    const auto credentials_folder = dir / "home" / "state" / "corvane";
    Settings settings;
    settings.welcomed = true;
    const bool settings_saved = static_cast<bool>(save_settings(ConfigFolder{settings_folder}, settings));
    const bool credentials_saved = static_cast<bool>(save_credentials(
        CredentialsFolder{credentials_folder}, Credentials{"http://127.0.0.1:4748", "t", {"u", "n"}, "d", 1}));
    const bool names_saved = static_cast<bool>(write_names_file(names_file_path(dir / "names" / "corvane"), {}));
    ::umask(before);
    ASSERT_TRUE(settings_saved && credentials_saved && names_saved);
    // Intermediate folders such as home and home/config are checked too, not just the leaf folders
    // each save asked for.
    for (const auto& folder : {dir / "home", dir / "home" / "config", settings_folder, dir / "home" / "state",
                               credentials_folder, dir / "names" / "corvane"}) {
        EXPECT_EQ(testing::others_can_open(folder), "") << folder;
        if (!testing::on_windows) {
            // Exactly owner_all (0700): no group or other bits at all.
            EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << folder;
        }
    }
}

}  // namespace
}  // namespace corvane
