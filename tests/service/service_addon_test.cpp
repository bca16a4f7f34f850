// The logging addon and the set-up check in the service, on a game folder in
// a temp folder, with a manual clock: no test waits for the 30 s re-check or
// the 600 s retry.
#include <gtest/gtest.h>

#include <cerrno>

#include "agent/base/text.h"
#include "agent/config/settings.h"
#include "agent/game/addon_files.h"
#include "agent/service/service.h"
#include "tests/service/service_fixture.h"
#include "tests/support/game_folder.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;
using Notes = std::vector<std::string>;
using Kind = AddonState::Kind;

// The manual clock's day.
constexpr const char* today = "2024-10-04";

// Sets up a fake game folder under the temp dir and makes the game search report it as found.
// Tests build a service from config(), then read back its notes, its status and the settings file
// it writes.
class ServiceAddon : public testing::ServiceFixture {
protected:
    testing::GameFolder game{dir.path()};
    // The addon's own folder inside the fake game's AddOns folder; installs write there and tests
    // break or remove it.
    std::filesystem::path corvane = game.addons / "Corvane";

    ServiceAddon() { search_result = GameFound{testing::found_install(game.game), {}}; }

    // The service is started before it is returned, so the start-up notes are already waiting for
    // take_notes.
    std::unique_ptr<Service> started() {
        auto service = std::make_unique<Service>(config());
        service->start();
        return service;
    }
    // Moves the clock by whole 30 s re-checks, stepping the service at each.
    void checks(Service& service, int count) {
        for (int i = 0; i < count; ++i) {
            clock->advance(30s);
            service.step();
        }
    }
    // Reads the settings back from disk; value() throws if reading fails, which fails the test, so
    // tests call it only after something was saved.
    Settings settings() { return read_settings(ConfigFolder{dir / "agent"}).value(); }
    // nullopt when the status carries no addon section, as when there is no game folder or the
    // logs folder lies outside the game.
    std::optional<AddonState> addon_state(const Service& service) {
        const auto status = service.status();
        return status.addon ? std::optional(status.addon->state) : std::nullopt;
    }
    // The built-in file at index 2 is written as Corvane.toc with its 1.2.1 replaced by 1.2.0, so
    // the next check sees an older installed version.
    void make_outdated() {
        std::string toc(built_in_addon_files()[2].text);
        toc.replace(toc.find("1.2.1"), 5, "1.2.0");
        write_file(corvane / "Corvane.toc", toc);
    }
    std::string installed_note() const {
        return "logging addon 1.2.1 installed in " + corvane.string();
    }
    std::string consent_note() const {
        return std::string("consent to the Corvane addon recorded (revision 2, ") + today +
               "): Corvane keeps it updated";
    }
};

// At start the addon is reported not installed and offered. The install then records consent
// revision 2 dated today, turns sharing on, and writes each built-in file exactly as given.
TEST_F(ServiceAddon, TellsTheAddonAtStartAndInstallsItWithTheConsent) {
    auto service = started();
    EXPECT_EQ(take_notes(), (Notes{"logs folder: " + game.logs.string() + " (found: a usual install folder)",
                                   "logging addon: not installed"}));
    EXPECT_EQ(addon_state(*service), (AddonState{Kind::NotInstalled, ""}));
    EXPECT_EQ(service->status().addon_offer, AddonOffer::Open);

    service->handle(command::InstallAddon{});
    EXPECT_EQ(take_notes(), (Notes{installed_note(), consent_note(),
                                   "sharing character data turned on (agreed with the addon's install)",
                                   "logging addon: version 1.2.1 (current)"}));
    const Settings saved = settings();
    // The third field is the withdrawal date, empty while the consent stands.
    EXPECT_EQ(saved.addon_consent, (AddonConsent{2, today, std::nullopt}));
    EXPECT_EQ(saved.share_character_data, true);
    EXPECT_EQ(addon_state(*service), (AddonState{Kind::Current, "1.2.1"}));
    EXPECT_EQ(service->status().addon->updated_to, std::nullopt);
    EXPECT_EQ(service->status().problem, std::nullopt);
    for (const auto& file : built_in_addon_files()) EXPECT_EQ(read_file(corvane / file.name), file.text);
}

// With no game folder the install is only noted: no settings file is written and no problem is
// raised.
TEST_F(ServiceAddon, InstallingWithoutAGameFolderOnlySaysSo) {
    search_result = GameNotFound{};
    auto service = started();
    take_notes();
    EXPECT_FALSE(service->status().addon.has_value());
    service->handle(command::InstallAddon{});
    EXPECT_EQ(take_notes(), Notes{"no game folder to install the logging addon in"});
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_EQ(service->status().problem, std::nullopt);
}

// Sharing turned off earlier stays off, and the sharing line is missing from the install notes.
TEST_F(ServiceAddon, InstallingAfterSharingWasTurnedOffLeavesItOff) {
    auto service = started();
    service->handle(command::SetCharacterData{false});
    take_notes();
    service->handle(command::InstallAddon{});
    EXPECT_EQ(take_notes(), (Notes{installed_note(), consent_note(), "logging addon: version 1.2.1 (current)"}));
    EXPECT_EQ(settings().share_character_data, false);
}

TEST_F(ServiceAddon, AFailedInstallIsAProblemAndRecordsNoConsent) {
    // Logs kept outside the game: no addon to show, and nowhere to install it.
    const auto copy = dir / "Backups" / "Logs";
    std::filesystem::create_directories(copy);
    auto service = started();
    service->handle(command::SetLogsFolder{copy});
    EXPECT_FALSE(service->status().addon.has_value());
    take_notes();
    service->handle(command::InstallAddon{});
    // The same reason appears in the note and in the problem, each with its own prefix.
    const std::string why = copy.string() + " isn't in the game's _retail_ folder";
    EXPECT_EQ(take_notes(), Notes{"couldn't install the logging addon: " + why});
    EXPECT_EQ(service->status().problem, (Problem{Problem::Kind::Other, "couldn't install the addon: " + why}));
    EXPECT_FALSE(settings().addon_consent.has_value());

    // Back in the game, a newer addon there is refused as well; a later install that works clears the problem.
    service->handle(command::FindAutomatically{});
    make_outdated();
    // A 1.3.0 .toc is newer than the built-in 1.2.1, so the install refuses to overwrite it; once
    // the folder is removed, the next install succeeds and clears the problem.
    std::string newer(built_in_addon_files()[2].text);
    newer.replace(newer.find("1.2.1"), 5, "1.3.0");
    write_file(corvane / "Corvane.toc", newer);
    service->handle(command::InstallAddon{});
    EXPECT_EQ(service->status().problem->text, "couldn't install the addon: " + corvane.string() +
                                                   " holds a newer version (1.3.0): it's left as it is");
    std::filesystem::remove_all(corvane);
    service->handle(command::InstallAddon{});
    EXPECT_EQ(service->status().problem, std::nullopt);
}

// At 29 s nothing is checked. At 30 s the check finds 1.2.0 and, because the consent stands,
// updates it without being asked; updated_to records that update.
TEST_F(ServiceAddon, TheAddonIsToldAgainEveryThirtySecondsAndUpdatedWhileTheConsentStands) {
    auto service = started();
    service->handle(command::InstallAddon{});
    take_notes();
    make_outdated();
    clock->advance(29s);
    service->step();
    EXPECT_TRUE(take_notes().empty());
    clock->advance(1s);
    service->step();
    EXPECT_EQ(take_notes(), Notes{std::string("Corvane addon updated to 1.2.1 automatically (agreed ") + today +
                                  "): /reload in game to load it"});
    EXPECT_EQ(addon_state(*service), (AddonState{Kind::Current, "1.2.1"}));
    EXPECT_EQ(service->status().addon->updated_to, "1.2.1");
    // Installing by hand forgets the automatic update.
    service->handle(command::InstallAddon{});
    EXPECT_EQ(service->status().addon->updated_to, std::nullopt);
}

// The stored consent is revision 1 and the built-in revision is 2, so three checks (90 s) only
// note the outdated version once and write nothing.
TEST_F(ServiceAddon, AConsentOfAnotherRevisionUpdatesNothing) {
    write_file(settings_file(), R"({"addon_consent": {"revision": 1, "agreed_on": "2024-01-02"}})");
    for (const auto& file : built_in_addon_files()) write_file(corvane / file.name, file.text);
    make_outdated();
    auto service = started();
    checks(*service, 3);
    EXPECT_EQ(take_notes(), (Notes{"logs folder: " + game.logs.string() + " (found: a usual install folder)",
                                   "logging addon: version 1.2.0, needs updating"}));
    EXPECT_EQ(addon_state(*service), (AddonState{Kind::Outdated, "1.2.0"}));
}

TEST_F(ServiceAddon, AFailedUpdateIsTriedAgainAfterTenMinutesAndEachErrorNotedOnce) {
    auto service = started();
    service->handle(command::InstallAddon{});
    take_notes();
    make_outdated();
    // A folder where a file goes can't be written over.
    std::filesystem::remove(corvane / "Corvane.lua");
    write_file(corvane / "Corvane.lua" / "kept.txt", "x");
    // Windows refuses to open a folder for writing as it refuses a file it may not write.
    const std::string folder_in_the_way = testing::system_error_words(EISDIR, 5);
    const std::string first_error = "writing " + path_text(corvane / "Corvane.lua") + ": " + folder_in_the_way;

    // First check at 30 s: the write fails. The error is noted together with the new state note,
    // because the version is now 1.2.0.
    checks(*service, 1);
    EXPECT_EQ(take_notes(), (Notes{"couldn't update the logging addon automatically: " + first_error,
                                   "logging addon: version 1.2.0, needs updating"}));
    EXPECT_EQ(service->status().problem, (Problem{Problem::Kind::Other, "couldn't update the addon: " + first_error}));

    // Nothing is tried again before ten minutes are up, and the same failure isn't noted twice.
    checks(*service, 19);
    EXPECT_TRUE(take_notes().empty());
    // At 630 s the retry fails the same way: no new note, and the problem stays set.
    checks(*service, 1);
    EXPECT_TRUE(take_notes().empty());
    EXPECT_TRUE(service->status().problem.has_value());

    // Another failure is noted.
    std::filesystem::remove_all(corvane / "Corvane.lua");
    std::filesystem::remove(corvane / "CharacterData.lua");
    write_file(corvane / "CharacterData.lua" / "kept.txt", "x");
    checks(*service, 19);
    // Corvane.lua was removed and is still absent, which shows no write was tried before the ten
    // minutes were up.
    EXPECT_EQ(std::filesystem::exists(corvane / "Corvane.lua"), false);
    // At 1230 s the retry gets past Corvane.lua and fails on CharacterData.lua, a different error,
    // so it is noted.
    checks(*service, 1);
    const std::string second_error = "writing " + path_text(corvane / "CharacterData.lua") + ": " + folder_in_the_way;
    EXPECT_EQ(take_notes(), Notes{"couldn't update the logging addon automatically: " + second_error});

    // Once the way is clear, the next try puts it right and clears the problem.
    std::filesystem::remove_all(corvane / "CharacterData.lua");
    checks(*service, 19);
    EXPECT_TRUE(take_notes().empty());
    // At 1830 s the update succeeds. Both the update note and a new state note appear, and the
    // problem is cleared.
    checks(*service, 1);
    EXPECT_EQ(take_notes(), (Notes{std::string("Corvane addon updated to 1.2.1 automatically (agreed ") + today +
                                       "): /reload in game to load it",
                                   "logging addon: version 1.2.1 (current)"}));
    EXPECT_EQ(service->status().problem, std::nullopt);
}

TEST_F(ServiceAddon, RemovingTheAddonWithdrawsTheConsentAfterTwoChecksAndItIsntPutBack) {
    auto service = started();
    service->handle(command::InstallAddon{});
    take_notes();
    std::filesystem::remove_all(corvane);

    // The first missed check only notes the state; the consent keeps no withdrawal date.
    checks(*service, 1);
    EXPECT_EQ(take_notes(), Notes{"logging addon: not installed"});
    EXPECT_FALSE(settings().addon_consent->withdrawn_on.has_value());

    // A second miss in a row withdraws the consent with today's date and turns the offer to
    // Removed.
    checks(*service, 1);
    EXPECT_EQ(take_notes(), Notes{"the Corvane addon was removed from " + game.addons.string() +
                                  " after you agreed to it (" + today +
                                  "): Corvane won't put it back (Install in Settings does)"});
    EXPECT_EQ(settings().addon_consent, (AddonConsent{2, today, today}));
    EXPECT_EQ(service->status().addon_offer, AddonOffer::Removed);

    // An old copy put back isn't updated any more.
    for (const auto& file : built_in_addon_files()) write_file(corvane / file.name, file.text);
    make_outdated();
    // Thirty checks (15 minutes) pass, more than the 600 s retry, yet only the state is noted:
    // nothing is updated after the withdrawal.
    checks(*service, 30);
    EXPECT_EQ(take_notes(), Notes{"logging addon: version 1.2.0, needs updating"});
    EXPECT_EQ(addon_state(*service), (AddonState{Kind::Outdated, "1.2.0"}));

    // Installing from Settings records the consent anew.
    service->handle(command::InstallAddon{});
    // The new consent has no withdrawal date again.
    EXPECT_EQ(settings().addon_consent, (AddonConsent{2, today, std::nullopt}));
    EXPECT_EQ(service->status().addon_offer, AddonOffer::Open);
}

TEST_F(ServiceAddon, OnlyTwoMissesInARowInAnAddOnsFolderStillThereWithdrawTheConsent) {
    auto service = started();
    service->handle(command::InstallAddon{});
    take_notes();

    // Gone once, then back: the count starts again.
    std::filesystem::rename(corvane, dir / "set-aside");
    checks(*service, 1);
    std::filesystem::rename(dir / "set-aside", corvane);
    checks(*service, 1);
    std::filesystem::rename(corvane, dir / "set-aside");
    checks(*service, 1);
    EXPECT_FALSE(settings().addon_consent->withdrawn_on.has_value());

    // The whole AddOns folder gone (the game moved or being reinstalled) is no answer from the player.
    std::filesystem::remove_all(game.retail / "Interface");
    checks(*service, 10);
    EXPECT_FALSE(settings().addon_consent->withdrawn_on.has_value());
    EXPECT_EQ(addon_state(*service), (AddonState{Kind::NotInstalled, ""}));
}

TEST_F(ServiceAddon, ANewGameFolderIsToldAtOnce) {
    testing::GameFolder other(dir / "Other");
    for (const auto& file : built_in_addon_files()) write_file(other.addons / "Corvane" / file.name, file.text);
    auto service = started();
    take_notes();
    // The new folder's addon state is noted inside handle, with no step or clock move.
    service->handle(command::SetLogsFolder{other.logs});
    EXPECT_EQ(take_notes(), (Notes{"logs folder set to " + other.logs.string(),
                                   "logs folder: " + other.logs.string() + " (saved)",
                                   "logging addon: version 1.2.1 (current)"}));
}

TEST_F(ServiceAddon, TheSetupCheckRunsWhenTurnedOnAndAfterEachAddonCheckAndNotesOnlyChanges) {
    // The character was last played one hour before the wall clock, inside the 14-day window
    // quoted in the later install note.
    game.add_character("12345678#1", "Silvermoon", "Aldryr", clock->wall() - 1h);
    auto service = started();
    take_notes();
    EXPECT_FALSE(service->status().setup_check.has_value());

    service->handle(command::SetSetupCheck{true});
    EXPECT_EQ(take_notes(),
              (Notes{"setup check turned on",
                     "setup check: Advanced Combat Logging is on. The Corvane addon isn't installed: install it from "
                     "Corvane's Settings (The logging addon), so combat logging turns on by itself. No other logging "
                     "addon (Loggerhead, AutoCombatLogger) is installed."}));
    ASSERT_TRUE(service->status().setup_check.has_value());
    EXPECT_TRUE(service->status().setup_check_on);
    EXPECT_TRUE(std::holds_alternative<setup::NotInstalled>(service->status().setup_check->corvane));

    // Three unchanged checks give no notes, because only a changed result is noted.
    checks(*service, 3);
    EXPECT_TRUE(take_notes().empty());

    // The game config is rewritten with "0"; the next check reads this as Advanced Combat Logging
    // off and notes the new text.
    game.write_config_wtf("0");
    checks(*service, 1);
    EXPECT_EQ(take_notes(),
              (Notes{"setup check: Advanced Combat Logging is off: turn it on in the game's Options > System > "
                     "Network. The Corvane addon isn't installed: install it from Corvane's Settings (The logging "
                     "addon), so combat logging turns on by itself. No other logging addon (Loggerhead, "
                     "AutoCombatLogger) is installed."}));

    service->handle(command::InstallAddon{});
    const Notes after_install = take_notes();
    ASSERT_FALSE(after_install.empty());
    // After the install, the last note is the setup check rerun, now naming the installed addon
    // and the recent character.
    EXPECT_EQ(after_install.back(),
              "setup check: Advanced Combat Logging is off: turn it on in the game's Options > System > Network (the "
              "Corvane addon also turns it on when you enter a dungeon or raid). The Corvane addon is installed, and "
              "current for the game (12.0.1). The Corvane addon is on for the characters you've played in the last 14 "
              "days (Aldryr-Silvermoon). No other logging addon (Loggerhead, AutoCombatLogger) is installed.");
    // None of the install notes contains testing::account_email.
    for (const auto& note : after_install) EXPECT_EQ(note.find(testing::account_email), std::string::npos) << note;

    // Turning the check off removes setup_check from the status, and later checks add no setup
    // notes.
    service->handle(command::SetSetupCheck{false});
    EXPECT_EQ(take_notes(), Notes{"setup check turned off"});
    EXPECT_FALSE(service->status().setup_check.has_value());
    checks(*service, 2);
    EXPECT_TRUE(take_notes().empty());
}

// With the check on in the settings from the start, its note comes third, after the logs folder
// and addon notes, so it runs once the folder is known.
TEST_F(ServiceAddon, ASetupCheckOnFromTheStartIsNotedOnceTheFolderIsKnown) {
    write_file(settings_file(), R"({"setup_check": true})");
    auto service = started();
    const Notes notes = take_notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1], "logging addon: not installed");
    EXPECT_TRUE(notes[2].starts_with("setup check: Advanced Combat Logging is on.")) << notes[2];
    EXPECT_TRUE(service->status().setup_check.has_value());
}

}  // namespace
}  // namespace corvane
