// A front end's edit of settings.json and the service's change, made at the
// same moment from two threads, keep each other.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "agent/config/settings.h"
#include "tests/service/service_fixture.h"

namespace corvane {
namespace {

class SettingsEdits : public testing::ServiceFixture {};

// The service flips setup_check and archiving 200 times while a second thread edits
// start_at_login_applied and a counter key in the same file. A write that overwrote the other
// side's change would show at the end as a wrong counter or a wrong field.
TEST_F(SettingsEdits, AFrontEndsEditAndTheServicesChangeNeverLoseEachOther) {
    Service service(config());
    service.start();
    constexpr int rounds = 200;

    // The front end: the start-at-login step's field, and a count of its edits
    // kept as a key of its own.
    std::thread front_end([&] {
        for (int i = 1; i <= rounds; ++i) {
            auto edit = edit_settings(ConfigFolder{dir / "agent"}, [&](Settings& s) {
                // On the last round i is 200, which is even, so the field ends false, as checked
                // below.
                s.start_at_login_applied = i % 2 == 1;
                s.other_keys["front_end_edits"] = std::to_string(i);
                return true;
            });
            ASSERT_TRUE(edit && edit->saved);
        }
    });
    for (int i = 1; i <= rounds; ++i) {
        service.handle(command::SetSetupCheck{i % 2 == 1});
        service.handle(command::SetArchiving{i % 2 == 0});
    }
    // Round 200 left setup_check false; this last command fixes its final value to true whatever
    // the interleaving.
    service.handle(command::SetSetupCheck{true});
    front_end.join();

    auto saved = read_settings(ConfigFolder{dir / "agent"});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->other_keys["front_end_edits"], std::to_string(rounds));
    EXPECT_FALSE(saved->start_at_login_applied);
    EXPECT_TRUE(saved->setup_check);
    // Round 200, being even, sends SetArchiving{true}, and the saved minutes are expected to be
    // 720 after it.
    EXPECT_EQ(saved->archive_after_minutes, 720u);
    EXPECT_TRUE(service.status().setup_check_on);
}

TEST(EditSettings, AnUnreadableFileIsLeftAloneUnlessTheCallerGivesARecord) {
    testing::TempDir dir;
    const ConfigFolder folder{dir.path()};
    testing::write_file(settings_path(dir.path()), "{ not json");

    auto given_up = edit_settings(folder, [](Settings& s) {
        s.setup_check = true;
        return true;
    });
    // With no fallback given, unparsable JSON ends the edit with a Parse error, and the file's
    // bytes stay as they were.
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error().kind, SettingsError::Kind::Parse);
    EXPECT_EQ(testing::read_file(settings_path(dir.path())), "{ not json");

    Settings running;
    running.upload_paused = true;
    auto replaced = edit_settings(
        folder,
        [](Settings& s) {
            s.setup_check = true;
            return true;
        },
        [&](const SettingsError&) { return std::optional<Settings>(running); });
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->saved);
    auto now = read_settings(folder);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->upload_paused);
    EXPECT_TRUE(now->setup_check);

    // Nothing to change: the file isn't written.
    testing::write_file(settings_path(dir.path()), "{\"setup_check\": true}");
    // An edit that returns false reports no change, so saved is false and the bytes are not
    // rewritten.
    auto untouched = edit_settings(folder, [](Settings&) { return false; });
    ASSERT_TRUE(untouched);
    EXPECT_FALSE(untouched->saved);
    EXPECT_EQ(testing::read_file(settings_path(dir.path())), "{\"setup_check\": true}");
}

}  // namespace
}  // namespace corvane
